import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { DIST, openSession, watchProblems, type Session } from './harness';

describe('the built page in Chromium', () => {
  let session: Session;
  beforeAll(async () => {
    session = await openSession(DIST);
  });
  afterAll(async () => {
    await session?.close();
  });

  test('mounts App under the security policy without errors', async () => {
    const page = await session.context.newPage();
    const problems = await watchProblems(page);
    const answer = await page.goto(session.server.url + '/');
    expect(answer?.headers()['content-security-policy']).toContain("default-src 'self'");
    await page.waitForSelector('#app main.app', { state: 'attached' });
    expect(await page.title()).toBe('KESTROVANE - Precision Measurement Tool');
    // the inline reset style applied through its nonce
    const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    expect(bg).toBe('rgb(26, 26, 26)');
    await page.waitForTimeout(300);
    expect(problems.violations).toEqual([]);
    expect(problems.errors).toEqual([]);
    await page.close();
  });

  test('serves the icon and the PDF worker next to the document', async () => {
    const page = await session.context.newPage();
    for (const [path, min] of [
      ['/favicon.ico', 1000],
      ['/pdf.worker.min.js', 100_000],
    ] as const) {
      const res = await page.request.get(session.server.url + path);
      expect(res.ok()).toBe(true);
      expect((await res.body()).length).toBeGreaterThan(min);
    }
    await page.close();
  });
});
