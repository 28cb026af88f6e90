// The desktop shell injects its page-side API as window.glyptaneHost before the page's scripts run. The
// page counts as running inside the shell exactly when that object and its `core` member are there at load.

export interface HostApi {
  core: { invoke(command: string, args?: Record<string, unknown>): Promise<unknown> };
  event: { listen(name: string, handler: (event: { payload: unknown }) => void): Promise<() => void> };
}

declare global {
  interface Window {
    glyptaneHost?: HostApi;
  }
}

function detect(): HostApi | null {
  if (typeof window === 'undefined') return null;
  const host = window.glyptaneHost;
  return host && typeof host === 'object' && host.core ? host : null;
}

/** The shell's API, decided once at load; null in a browser. */
export const host: HostApi | null = detect();
export const insideShell = host !== null;
