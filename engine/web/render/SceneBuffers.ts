// The device copies of the engine's objects: a vertex buffer, an index buffer (smooth-shaded objects)
// and the object's uniform record each. After every engine operation the module says per object what
// its device copy lacks (everything, a vertex range after a sculpt dab, or the object record after a new
// world matrix); sync uploads exactly that. Buffers made for a new device (after the old one was lost)
// start with the whole scene.
import type { GpuBuffer, GpuDevice } from '../gpu/Gpu';
import { Upload, type EngineModule } from '../EngineModule';
import { OBJECT_RECORD_BYTES } from './shaders';

export interface GpuObject {
  vertices: GpuBuffer | null;
  vertexCount: number;
  indices: GpuBuffer | null;
  indexCount: number;
  uniforms: GpuBuffer;
}

export class SceneBuffers {
  readonly objects: GpuObject[] = [];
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
    const fresh = generation !== this.generation;
    let changed = fresh;
    if (fresh) {
      this.release();
      this.generation = generation;
      const count = raw.en_objectCount();
      for (let i = 0; i < count; i++) {
        this.objects.push({
          vertices: null,
          vertexCount: 0,
          indices: null,
          indexCount: 0,
          uniforms: this.device.createBuffer('uniform', OBJECT_RECORD_BYTES, `object ${i}`),
        });
      }
    }
    this.objects.forEach((object, i) => {
      const view = this.module.objectView(i);
      // a scene new to these buffers is uploaded whole, also one that an earlier device had already taken
      const upload = fresh ? Upload.Whole : view.upload;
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
    for (const object of this.objects.splice(0)) {
      object.vertices?.destroy();
      object.indices?.destroy();
      object.uniforms.destroy();
    }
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
