// Page pictures of an opened project file in the built program with the fake
// host: drawn on the canvas from the file's own bytes, saved back byte for
// byte, and read as the same PNG data URLs as ever.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { crc32, deflateSync } from 'node:zlib';
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { DIST_TEST } from './harness';
import { appSuite, CONTROLLER_PAGE, toastText } from './app-support';

async function menu(page: Page, item: string) {
  await page.getByTitle('File menu').click();
  await page.locator('.menu-item', { hasText: item }).first().click();
}

/** A grey RGB PNG of the given size, with one white row per ten. */
function png(width: number, height: number): Buffer {
  const row = (y: number) => Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, y % 10 === 0 ? 0xff : 0x80)]);
  const raw = Buffer.concat(Array.from({ length: height }, (_, y) => row(y)));
  const chunk = (kind: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(kind, 'latin1'), data]);
    const head = Buffer.alloc(4);
    head.writeUInt32BE(data.length);
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc32(body));
    return Buffer.concat([head, body, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

describe('pictures of an opened project file', () => {
  const suite = appSuite(DIST_TEST);

  test.each([
    ['stored', '-0'],
    ['deflated', '-9'],
  ])('a %s picture is drawn from the file’s bytes and saved back as they are', async (_, level) => {
    const app = await suite.open({}, CONTROLLER_PAGE);
    const { page, host } = app;
    const picture = png(2000, 1000);
    const dir = host.path(`plan${level}.d`);
    execFileSync('mkdir', ['-p', `${dir}/assets`]);
    writeFileSync(`${dir}/assets/page_0.png`, picture);
    const project = {
      version: '1.0.0',
      name: 'Plan',
      pages: [
        {
          id: 'p1',
          name: 'Hall',
          imageData: 'assets/page_0.png',
          calibration: null,
          shapes: [],
          width: 2000,
          height: 1000,
        },
        { id: 'p2', name: 'Yard', imageData: null, calibration: null, shapes: [], width: 1920, height: 1080 },
      ],
      settings: { primaryUnit: 'meters', secondaryUnit: 'feet', autoSave: true },
    };
    writeFileSync(`${dir}/project.json`, JSON.stringify(project));
    const source = host.path(`plan${level}.kestrovane`);
    execFileSync('zip', ['-q', level, source, 'assets/', 'assets/page_0.png', 'project.json'], { cwd: dir });

    host.dialogs.open.push(source);
    await menu(page, 'Open');
    await expect.poll(() => toastText(page)).toBe('✅ Project loaded successfully');
    await page.locator('.loading-overlay').waitFor({ state: 'detached' });
    const drawn = await page.evaluate(() => {
      const bg = (
        window.__app!.canvasEditor as unknown as {
          canvas: { backgroundImage?: { width: number; height: number; getElement(): HTMLImageElement } };
        }
      ).canvas.backgroundImage;
      return bg ? { w: bg.width, h: bg.height, from: bg.getElement().src.slice(0, 5) } : null;
    });
    // from the bytes: no data-URL text was made for it
    expect(drawn).toEqual({ w: 2000, h: 1000, from: 'blob:' });

    const saved = host.path(`saved${level}.kestrovane`);
    host.dialogs.save.push(saved);
    await menu(page, 'Save As');
    await expect.poll(() => toastText(page)).toBe('✅ Project saved');
    expect(execFileSync('unzip', ['-t', saved]).toString()).toContain('No errors detected');
    expect(execFileSync('zipinfo', ['-1', saved]).toString().trim().split('\n')).toEqual([
      'assets/',
      'assets/page_0.png',
      'project.json',
    ]);
    expect(execFileSync('unzip', ['-p', saved, 'assets/page_0.png']).equals(picture)).toBe(true);

    // to every reader the page holds the PNG data URL of those bytes
    const text = await page.evaluate(() => window.__app!.currentPage!.imageData);
    expect(text).toBe(`data:image/png;base64,${picture.toString('base64')}`);
  });
});
