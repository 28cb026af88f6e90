// An automated accessibility check of the page's chrome, panels and sheets with axe-core, in the light and
// the dark colour scheme: every control has a name, no id is used twice, and text contrasts enough with
// what is behind it (4.5:1 for normal text).
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openPage, useBuiltPage } from '../../tools/testing/page';

const axeScript = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const built = useBuiltPage();

interface Finding {
  id: string;
  help: string;
  nodes: string[];
}

/** Runs axe on the page (the canvases excluded: what they draw is not text) and lists what it found. */
async function check(page: Page): Promise<Finding[]> {
  await page.addScriptTag({ path: axeScript });
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run(context: unknown, options: unknown): Promise<{ violations: { id: string; help: string; nodes: { target: string[] }[] }[] }> } }).axe;
    const result = await axe.run(
      { exclude: [['#viewport'], ['#viewport3']] },
      { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] }, resultTypes: ['violations'] },
    );
    return result.violations.map((v) => ({ id: v.id, help: v.help, nodes: v.nodes.map((n) => n.target.join(' ')) }));
  });
}

describe('accessibility', () => {
  it.each(['light', 'dark'] as const)('the page with an object, its popovers, the export sheet and the Say-it sheet pass the check in the %s scheme', async (scheme) => {
    const { page } = await openPage(built.browser, built.server.url, { query: '?renderer=three' });
    await page.emulateMedia({ colorScheme: scheme });
    await page.evaluate(async () => {
      await window.glyptane.add('cube');
    });
    expect(await check(page)).toEqual([]);

    await page.click('#menuBtn');
    await page.click('#addBtn');
    expect(await check(page)).toEqual([]);
    await page.keyboard.press('Escape');

    await page.click('#exportBtn');
    await page.waitForFunction(() => document.querySelector('#sheet .verdict'));
    expect(await check(page)).toEqual([]);
    await page.click('#sheet button:text-is("Close")');
    await page.click('#sayBtn');
    await page.fill('#sheet textarea', 'three stacked cubes');
    await page.click('#sheet button:text-is("Plan")');
    await page.waitForFunction(() => document.querySelectorAll('#sheet .plan-steps li').length > 0);
    expect(await check(page)).toEqual([]);
    await page.close();
  });
});
