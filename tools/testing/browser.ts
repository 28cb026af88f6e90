// Headless Chromium for browser tests: Debian's /usr/bin/chromium driven by playwright-core, with the
// flags that make WebGL2 work on the software rasteriser and keep the browser from reaching the network,
// and a fresh profile folder that is removed again on close.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';

export const chromiumPath = '/usr/bin/chromium';

export const chromiumFlags = [
  '--headless',
  '--no-sandbox',
  '--enable-unsafe-swiftshader',
  '--use-angle=swiftshader',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface TestBrowser {
  context: BrowserContext;
  /** Opens a page and collects its console output and uncaught errors in `log`. */
  newPage(): Promise<{ page: Page; log: string[] }>;
  close(): Promise<void>;
}

export async function launchChromium(extraFlags: string[] = []): Promise<TestBrowser> {
  const profile = await mkdtemp(join(tmpdir(), 'glyptane-chromium-'));
  let context: BrowserContext;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: chromiumPath,
      headless: true,
      args: [...chromiumFlags, ...extraFlags],
    });
  } catch (error) {
    await rm(profile, { recursive: true, force: true });
    throw error;
  }
  return {
    context,
    async newPage() {
      const page = await context.newPage();
      const log: string[] = [];
      page.on('console', (message) => log.push(`${message.type()}: ${message.text()}`));
      page.on('pageerror', (error) => log.push(`error: ${error.message}`));
      return { page, log };
    },
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}
