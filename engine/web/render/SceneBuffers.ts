// The device copies of the engine's objects: a vertex buffer, an index buffer (smooth-shaded objects)
// and the object's uniform record each. After every engine operation the module says per object what
// its device copy lacks (everything, a vertex range after a sculpt dab, or the object record after a new
// world matrix or material); sync uploads exactly that. When the object list changes (a project opened,
// objects added, removed or reordered) the copies follow it by the objects' serials: those of objects
// that stay are kept as they are, those of objects that went are released. Buffers made for a new device
// (after the old one was lost) start with the whole scene, whatever the module says the old device holds.
import type { GpuBuffer, GpuDevice } from '../gpu/Gpu';
import { Upload, type EngineModule } from '../EngineModule';
import { OBJECT_RECORD_BYTES } from './shaders';

export interface GpuObject {
  serial: number;
  vertices: GpuBuffer | null;
  vertexCount: number;
  indices: GpuBuffer | null;
  indexCount: number;
  uniforms: GpuBuffer;
}

function destroy(object: GpuObject): void {
  object.vertices?.destroy();
  object.indices?.destroy();
  object.uniforms.destroy();
}

export class SceneBuffers {
  objects: GpuObject[] = [];
  private generation = -1;
  /** Counts uploads since the scene was made (whole objects, vertex ranges, object records alone); read by tests. */
  readonly uploads = { whole: 0, ranges: 0, records: 0 };

  constructor(
    private readonly device: GpuDevice,
    private readonly module: EngineModule,
  ) {}

  /** Brings the device copies up to date; true when anything was uploaded. */
  sync(): boolean {
    const raw = this.module.raw;
    const generation = raw.en_sceneGeneration();
    // a new scene changes the picture even when it has no objects to upload (an empty project)
    let changed = generation !== this.generation;
    // objects new to these buffers are uploaded whole, also those an earlier device had already taken
    const added = new Set<GpuObject>();
    if (changed) {
      this.generation = generation;
      const kept = new Map(this.objects.map((object) => [object.serial, object]));
      const count = raw.en_objectCount();
      const objects: GpuObject[] = [];
      for (let i = 0; i < count; i++) {
        const serial = this.module.objectView(i).serial;
        const object = kept.get(serial);
        if (object) {
          kept.delete(serial);
          objects.push(object);
          continue;
        }
        const made: GpuObject = {
          serial,
          vertices: null,
          vertexCount: 0,
          indices: null,
          indexCount: 0,
          uniforms: this.device.createBuffer('uniform', OBJECT_RECORD_BYTES, `object ${serial}`),
        };
        added.add(made);
        objects.push(made);
      }
      for (const object of kept.values()) destroy(object);
      this.objects = objects;
    }
    this.objects.forEach((object, i) => {
      const view = this.module.objectView(i);
      const upload = added.has(object) ? Upload.Whole : view.upload;
      if (upload === Upload.None) return;
      changed = true;
      if (upload === Upload.Whole) {
        this.uploadWhole(object, i);
        this.uploads.whole++;
      } else if (upload === Upload.Record) {
        this.device.writeBuffer(object.uniforms, 0, view.record);
        this.uploads.records++;
      } else {
        const first = view.firstVertex;
        const end = Math.min(view.endVertex, object.vertexCount);
        if (object.vertices && end > first) {
          this.device.writeBuffer(object.vertices, first * 24, view.vertices.subarray(first * 6, end * 6));
        }
        // a range may also carry a new world matrix
        this.device.writeBuffer(object.uniforms, 0, view.record);
        this.uploads.ranges++;
      }
      this.module.raw.en_objectUploaded(i);
    });
    return changed;
  }

  release(): void {
    for (const object of this.objects.splice(0)) destroy(object);
  }

  private uploadWhole(object: GpuObject, index: number): void {
    object.vertices?.destroy();
    object.indices?.destroy();
    // device calls do not touch the module's memory, so this view stays valid throughout
    const view = this.module.objectView(index);
    object.vertexCount = view.vertices.length / 6;
    object.vertices = object.vertexCount ? this.device.createBuffer('vertex', view.vertices.byteLength, `vertices ${index}`) : null;
    if (object.vertices) this.device.writeBuffer(object.vertices, 0, view.vertices);
    object.indexCount = view.indices?.length ?? 0;
    object.indices = view.indices && object.indexCount ? this.device.createBuffer('index', view.indices.byteLength, `indices ${index}`) : null;
    if (object.indices && view.indices) this.device.writeBuffer(object.indices, 0, view.indices);
    this.device.writeBuffer(object.uniforms, 0, view.record);
  }
}
