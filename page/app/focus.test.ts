import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { askAndRefocus, isTyping, refocusAfterDialog, wakePointerTracking, type FocusController } from './focus';

function fakeDoc() {
  const log: string[] = [];
  const layer = {
    style: {} as Record<string, string>,
    get offsetWidth() {
      log.push('layout');
      return 0;
    },
    remove: () => log.push('remove'),
  };
  const body = {
    style: { pointerEvents: 'none' },
    appendChild: () => log.push('append'),
    focus: () => log.push('focus'),
  };
  const doc = { body, createElement: () => layer } as unknown as Document;
  return { doc, body, layer, log };
}

function fakeApp(answer: unknown, focus: () => Promise<unknown> = async () => {}) {
  const log: string[] = [];
  const app: FocusController = {
    host: {
      ask: async (message, options) => {
        log.push(`ask ${message} ${options.title} ${options.kind}`);
        if (answer instanceof Error) throw answer;
        return answer;
      },
      focusWindow: () => {
        log.push('focusWindow');
        return focus();
      },
    },
    wakePointerTracking: () => log.push('wake'),
    later: (ms, run) => setTimeout(run, ms),
  };
  return { app, log };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('pointer wake-up', () => {
  test('clears the pointer block, forces a layout with a full-window layer and focuses the body', () => {
    const { doc, body, layer, log } = fakeDoc();
    wakePointerTracking(doc);
    expect(body.style.pointerEvents).toBe('');
    expect(layer.style).toEqual({ position: 'fixed', inset: '0', zIndex: '2147483647' });
    expect(log).toEqual(['append', 'layout', 'remove', 'focus']);
  });

  test.each([
    ['a visible text field', { tagName: 'INPUT', getBoundingClientRect: () => ({ width: 200 }) }, []],
    ['a text area', { tagName: 'TEXTAREA', getBoundingClientRect: () => ({ width: 200 }) }, []],
    ['a button', { tagName: 'BUTTON', getBoundingClientRect: () => ({ width: 200 }) }, ['focus']],
    ['a hidden input', { tagName: 'INPUT', getBoundingClientRect: () => ({ width: 0 }) }, ['focus']],
  ])('with %s focused, the wake-up ends with %j', (_name, active, focused) => {
    const { doc, log } = fakeDoc();
    (doc as unknown as { activeElement: unknown }).activeElement = active;
    wakePointerTracking(doc);
    expect(log).toEqual(['append', 'layout', 'remove', ...focused]);
  });

  test('swallows every error', () => {
    const doc = {
      body: { style: {} },
      createElement: () => {
        throw new Error('no DOM');
      },
    } as unknown as Document;
    expect(() => wakePointerTracking(doc)).not.toThrow();
  });
});

describe('focus recovery', () => {
  test('focus first, then the wake-up at once, after 150 ms and after 500 ms; a failing focus is swallowed', async () => {
    const { app, log } = fakeApp(true, () => Promise.reject(new Error('no window')));
    await refocusAfterDialog(app);
    expect(log).toEqual(['focusWindow', 'wake']);
    await vi.advanceTimersByTimeAsync(149);
    expect(log.length).toBe(2);
    await vi.advanceTimersByTimeAsync(351);
    expect(log).toEqual(['focusWindow', 'wake', 'wake', 'wake']);
  });

  test.each([
    [true, true],
    [false, false],
    ['yes', false],
    [null, false],
  ])('the answer %j counts as %s, after the focus recovery', async (answer, yes) => {
    const { app, log } = fakeApp(answer);
    expect(await askAndRefocus(app, 'Sure?', { title: 'T', kind: 'info' })).toBe(yes);
    expect(log).toEqual(['ask Sure? T info', 'focusWindow', 'wake']);
  });

  test('a failing question is passed on without the focus recovery', async () => {
    const { app, log } = fakeApp(new Error('gone'));
    await expect(askAndRefocus(app, 'Sure?', { title: 'T', kind: 'warning' })).rejects.toThrow('gone');
    expect(log).toEqual(['ask Sure? T warning']);
  });
});

describe('the typing test', () => {
  test.each([
    [null, false],
    [{ tagName: 'INPUT', offsetWidth: 100 }, true],
    [{ tagName: 'input', offsetWidth: 100 }, true],
    [{ tagName: 'TEXTAREA', offsetWidth: 100 }, true],
    [{ tagName: 'INPUT', offsetWidth: 1 }, false],
    [{ tagName: 'INPUT', offsetWidth: 100, style: { opacity: '0' } }, false],
    [{ tagName: 'INPUT', offsetWidth: 100, style: { opacity: '0.5' } }, true],
    [{ tagName: 'SELECT', offsetWidth: 100 }, false],
    [{ tagName: 'BUTTON', offsetWidth: 100 }, false],
    [{ tagName: 'BODY', offsetWidth: 1200 }, false],
    [{ tagName: 'INPUT', getBoundingClientRect: () => ({ width: 80 }) }, true],
  ])('%j types: %s', (el, expected) => {
    expect(isTyping(el)).toBe(expected);
  });
});
