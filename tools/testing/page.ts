// Driving the built page (build/web) in a browser test: wait for the controller to start, and open the
// page with an empty browser database so that no autosave of another test is restored.
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import type { AppController } from '../../frontend/src/app/AppController';
import { launchChromium, type TestBrowser } from './browser';
import { serveRepository, type RepositoryServer } from './server';

const webRoot = fileURLToPath(new URL('../../build/web/', import.meta.url));

declare global {
  interface Window {
    glyptane: AppController;
  }
}

export const errorsIn = (log: string[]) => log.filter((line) => line.startsWith('error'));

/** Waits until the page has started; a start-up failure ends the wait with its message and the log. */
export async function started(page: Page, log: string[]): Promise<void> {
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true' || document.querySelector('.start-failure'));
  const failure = await page.evaluate(() => document.querySelector('.start-failure')?.textContent ?? null);
  if (failure) throw new Error(`${failure}\n${log.join('\n')}`);
}

/** Where a world point of the live viewport lies on the page, for a mouse aimed at it. */
export function pagePoint(page: Page, point: [number, number, number]): Promise<{ x: number; y: number }> {
  return page.evaluate((p) => {
    const canvas = window.glyptane.live().canvas.getBoundingClientRect();
    const [x, y] = window.glyptane.live().project(p);
    return { x: canvas.left + x, y: canvas.top + y };
  }, point);
}

export interface OpenOptions {
  /** the page's query text, such as "?renderer=three" */
  query?: string;
  /** hide the browser's file-system pickers, so files are chosen with a file input and saved as downloads */
  withoutPickers?: boolean;
  /** answer the page's confirm boxes with this (true when not given) */
  confirm?: boolean;
}

/** Opens the page on a fresh browser database; questions are answered as `confirm` says. */
export async function openPage(browser: TestBrowser, url: string, options: OpenOptions = {}): Promise<{ page: Page; log: string[] }> {
  const { page, log } = await browser.newPage();
  page.on('dialog', (dialog) => void (options.confirm === false ? dialog.dismiss() : dialog.accept()));
  // File choosers are caught from the start: Playwright turns the catching on when a test first waits for
  // one, and on a busy machine a key that opens a chooser right after that wait began could reach the
  // page first, so the chooser went to the (headless, at once dismissed) system dialog and the wait ran
  // out. With a listener for the page's whole life the catching is on long before any key is pressed.
  page.on('filechooser', () => undefined);
  if (options.withoutPickers) {
    await page.addInitScript(() => {
      for (const name of ['showOpenFilePicker', 'showSaveFilePicker'])
        Object.defineProperty(window, name, { value: undefined, configurable: true });
    });
  }
  // the welcome sheet is for people: the tests start as someone who has seen it
  await page.addInitScript(() => localStorage.setItem('glyptane.onboarded', '1'));
  await page.goto(`${url}/index.html${options.query ?? ''}`);
  await started(page, log);
  await page.evaluate(async () => {
    await window.glyptane.autosave.pending;
    await new Promise((done) => {
      const request = indexedDB.deleteDatabase('glyptane');
      request.onsuccess = request.onerror = request.onblocked = done;
    });
  });
  await page.reload();
  await started(page, log);
  return { page, log };
}

/**
 * Serves the built page (build/web) and starts one headless Chromium for the test file that calls this,
 * both stopped after its last test. The returned record's fields are set once the file's tests run.
 */
export function useBuiltPage(): { server: RepositoryServer; browser: TestBrowser } {
  const used = {} as { server: RepositoryServer; browser: TestBrowser };
  beforeAll(async () => {
    if (!existsSync(`${webRoot}index.html`)) throw new Error('build/web is missing: run "npm run build" first');
    used.server = await serveRepository(webRoot);
    used.browser = await launchChromium();
  });
  afterAll(async () => {
    await used.browser?.close();
    await used.server?.close();
  });
  return used;
}
