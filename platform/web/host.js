// The page's host for the game's WebAssembly module: it reads the page's
// parameters, hands the module the clock and the buttons, runs it one frame
// at a time from requestAnimationFrame, and colours the 4-bit frames it
// shows into the canvas. The keyboard, game controllers and the on-screen
// buttons all end in one button mask; "pressed" is worked out by the game's
// platform core, not here. It keeps the running game (a snapshot, the block
// of the other front ends' state files) in the browser's storage, so that a
// reload or a discarded tab goes on where it was; saves and loads state
// files; copies a link that replays the session; and, served over HTTP,
// makes the page an installable app that works offline (sw.js).
'use strict';

(() => {
  const WIDTH = 220;
  const HEIGHT = 176;
  const FRAME_BYTES = (WIDTH / 2) * HEIGHT;
  // KeyboardEvent.code, the key's place on the keyboard: Z, X and C sit under
  // the left hand whatever the layout prints on them. Enter and Space, what
  // players press first on a title, are A too.
  const KEYS = {
    ArrowLeft: 0, ArrowUp: 1, ArrowRight: 2, ArrowDown: 3, KeyZ: 4, KeyX: 5, KeyC: 6, Enter: 4, NumpadEnter: 4, Space: 4,
  };
  const LETTERS = 'LURDABC';  // the input script's names of the buttons
  // Where the running game is kept, and how often while it runs.
  const KEPT = 'voran.game';
  const KEEP_EVERY_MS = 4000;
  // Gamepad API standard mapping: A or X is A, B or Y is B, Start is C.
  const PAD_BUTTONS = [[0, 4], [2, 4], [1, 5], [3, 5], [9, 6], [12, 1], [13, 3], [14, 0], [15, 2]];
  const STICK_DEAD_ZONE = 12000 / 32767;  // the window's dead zone
  // A frame due within this much of a display refresh is taken at that
  // refresh, where it would be seen anyway; without it a 60 Hz display would
  // show every fourth refresh (15 frames a second) instead of every third.
  const EARLY_MS = 8;

  const hook = window.voranTestHook || null;  // set by the browser test before the page loads
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(WIDTH, HEIGHT);
  const pixels = new Uint32Array(image.data.buffer);

  // The game cannot go on: the line in place of the screen.
  function say(text) {
    const line = $('message');
    line.textContent = text;
    line.hidden = false;
    document.body.classList.add('stopped');
  }

  // The game goes on: a line under the screen until the next one (or a
  // click on it).
  function notice(text) {
    const line = $('notice');
    line.textContent = text;
    line.hidden = false;
  }
  $('notice').addEventListener('click', () => { $('notice').hidden = true; });


  // ?seed=N and ?input=SCRIPT (the script's text, URL-encoded). Any other
  // parameter is left alone, as links often carry some.
  function readParameters() {
    const params = new URLSearchParams(location.search);
    const out = {};
    for (const name of ['seed', 'input']) {
      const values = params.getAll(name);
      if (values.length > 1) throw new Error(`?${name}= is given ${values.length} times; give it once`);
      if (values.length === 1) out[name] = values[0];
    }
    return out;
  }

  function encodeBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  function decodeBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // The module is in the page gzip'd: a third of the download. It is
  // compiled as it is inflated.
  function instantiateModule() {
    const packed = new Blob([decodeBase64(document.getElementById('module').textContent.trim())]);
    const wasm = new Response(packed.stream().pipeThrough(new DecompressionStream('gzip')),
      { headers: { 'content-type': 'application/wasm' } });
    return WebAssembly.instantiateStreaming(wasm, imports);
  }

  // --- The module and its one wait --------------------------------------
  // The game's loop calls voran.wait when its next frame is not due yet. The
  // module was rewritten by asyncify: the first call of wait unwinds the
  // loop back out of voran_run; calling voran_run again rewinds into the
  // same call, which then returns to the loop.
  const NORMAL = 0, UNWINDING = 1, REWINDING = 2;
  let ex = null;
  let asyncState = NORMAL;
  let started = false;
  let failed = false;
  let due = 0;  // the clock time at which the game's next frame is due
  let scriptBytes = new Uint8Array(0);
  const buttonSamples = [];  // the buttons each frame was given, kept for the tests only

  function text(pointer) {
    const bytes = new Uint8Array(ex.memory.buffer, pointer);
    const end = bytes.indexOf(0);
    return new TextDecoder().decode(bytes.subarray(0, end < 0 ? 0 : end));
  }

  // The save area: where the unwound calls are written (its first word,
  // moved on by asyncify as it writes) and where it ends. A rewind reads
  // them back from where the unwind left that first word.
  function emptyAsyncData() {
    const data = ex.voran_async_data();
    const bounds = new Uint32Array(ex.memory.buffer, data, 2);
    bounds[0] = data + 8;
    bounds[1] = data + ex.voran_async_size();
    return data;
  }

  const imports = {
    voran: {
      wait(dueMs) {
        if (asyncState === REWINDING) {
          ex.asyncify_stop_rewind();
          asyncState = NORMAL;
          return;
        }
        due = dueMs >>> 0;
        ex.asyncify_start_unwind(emptyAsyncData());
        asyncState = UNWINDING;
      },
      buttons() {
        const mask = input.sample();
        if (hook) buttonSamples.push(mask);
        record.add(mask);
        return mask;
      },
      readScript(offset, pointer, size) {
        const piece = scriptBytes.subarray(offset, offset + size);
        new Uint8Array(ex.memory.buffer, pointer, piece.length).set(piece);
        return piece.length;
      },
      fail(pointer) {
        failed = true;
        say(text(pointer));
      },
    },
  };

  // Runs the game until it waits for its next frame.
  function runGame(clockMs) {
    ex.voran_set_clock(clockMs >>> 0);
    if (started) {
      ex.asyncify_start_rewind(ex.voran_async_data());
      asyncState = REWINDING;
    }
    started = true;
    ex.voran_run();
    if (asyncState !== UNWINDING) throw new Error('the game stopped');
    ex.asyncify_stop_unwind();
    asyncState = NORMAL;
  }

  // --- The session's record and snapshots ---------------------------------
  // The buttons of every frame since the game began, as an input script's
  // lines: with the seed, the link that replays the session. A game loaded
  // from a file has no record (its past is not known here).
  const record = {
    seed: null,
    lines: [],
    frame: 0,
    last: -1,
    add(mask) {
      if (this.seed === null) return;
      if (mask !== this.last) this.lines.push(`${this.frame} ${letters(mask)}`);
      this.last = mask;
      ++this.frame;
    },
    script() { return `${this.lines.join('\n')}\n`; },
    forget() { this.seed = null; this.lines = []; },
  };
  function letters(mask) {
    return mask ? [...LETTERS].filter((_, i) => mask & (1 << i)).join('') : '-';
  }

  // The whole game now, between two frames.
  function takeState() {
    const size = ex.voran_save_state();
    return new Uint8Array(ex.memory.buffer, ex.voran_state_buffer(), size).slice();
  }

  // Puts a snapshot back (before the first frame, or between two); the
  // reason it is refused, or null: with a file's name, the whole line the
  // module words about it. As the other front ends do, only as much as
  // tells that a block is too long is read.
  function putState(bytes, fileName = '') {
    const n = Math.min(bytes.length, ex.voran_state_size() + 1);
    new Uint8Array(ex.memory.buffer, ex.voran_state_buffer(), n).set(bytes.subarray(0, n));
    const name = new TextEncoder().encode(fileName);
    new Uint8Array(ex.memory.buffer, ex.voran_file_name(), ex.voran_file_name_room()).set(name.subarray(0, ex.voran_file_name_room()));
    return ex.voran_load_state(n, name.length) ? null : text(ex.voran_message());
  }

  // The plain page keeps its game; a link (?seed=, ?input=) plays what it
  // says each time and leaves the kept game alone.
  let keeping = false;
  function keep() {
    if (!keeping || failed || !started) return;
    try {
      const kept = { state: encodeBase64(takeState()) };
      if (record.seed !== null) Object.assign(kept, { seed: record.seed, lines: record.lines, frame: record.frame, last: record.last });
      localStorage.setItem(KEPT, JSON.stringify(kept));
    } catch (e) {
      keeping = false;
      notice(`voran: the game cannot be kept in this browser's storage (${e.message})`);
    }
  }

  // The kept game, put back before the first frame: true if it was.
  function resumeKept() {
    let kept;
    try {
      const text = localStorage.getItem(KEPT);
      if (text === null) return false;
      kept = JSON.parse(text);
      if (typeof kept !== 'object' || kept === null || typeof kept.state !== 'string') throw new Error();
      kept.bytes = decodeBase64(kept.state);
    } catch {
      // (The parser's own words would quote the stored text.)
      notice('voran: the kept game cannot be read (it is no game this page kept); a new game starts');
      return false;
    }
    const why = putState(kept.bytes);
    if (why !== null) {
      notice(`voran: the kept game ${why}; a new game starts`);
      return false;
    }
    const whole = Number.isSafeInteger(kept.frame) && Array.isArray(kept.lines) && kept.lines.every((l) => typeof l === 'string')
      && Number.isInteger(kept.last) && /^[0-9]{1,10}$/.test(String(kept.seed));
    if (whole) Object.assign(record, { seed: String(kept.seed), lines: kept.lines, frame: kept.frame, last: kept.last });
    else record.forget();
    return true;
  }

  // --- Drawing ------------------------------------------------------------
  let framesSeen = 0;
  let changesSeen = 0;
  const palette = new Uint32Array(16);

  // Each RGB565 colour widened to 8 bits a channel by repeating its top bits,
  // as the window and the frame dumps do.
  function colour(c) {
    const r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
    const r = (r5 << 3) | (r5 >> 2), g = (g6 << 2) | (g6 >> 4), b = (b5 << 3) | (b5 >> 2);
    return (0xFF000000 | (b << 16) | (g << 8) | r) >>> 0;  // RGBA in memory, little-endian
  }

  // Colours the module's last frame into the canvas if it differs from the
  // one there. True when the game showed a new frame.
  function showFrame() {
    const frames = ex.voran_frames();
    if (frames === framesSeen) return false;
    framesSeen = frames;
    if (hook && hook.onFrame) hook.onFrame(new Uint8Array(ex.memory.buffer, ex.voran_frame(), FRAME_BYTES),
                                           new Uint16Array(ex.memory.buffer, ex.voran_palette(), 16));
    const changes = ex.voran_changes();
    if (changes === changesSeen) return true;
    changesSeen = changes;
    const words = new Uint16Array(ex.memory.buffer, ex.voran_palette(), 16);
    for (let i = 0; i < 16; ++i) palette[i] = colour(words[i]);
    const frame = new Uint8Array(ex.memory.buffer, ex.voran_frame(), FRAME_BYTES);
    for (let i = 0, p = 0; i < FRAME_BYTES; ++i, p += 2) {
      const two = frame[i];
      pixels[p] = palette[two >> 4];
      pixels[p + 1] = palette[two & 15];
    }
    context.putImageData(image, 0, 0);
    if (frames === 1) performance.mark('voran-first-frame');
    return true;
  }

  // --- Buttons --------------------------------------------------------------
  // Held buttons from each source, and every button that went down since the
  // last frame's sample, so that a tap shorter than a frame still counts.
  const input = {
    keys: 0,
    touch: 0,
    pad: 0,
    since: 0,
    press(source, mask) {
      this.since |= mask & ~this[source];
      this[source] = mask;
    },
    sample() {
      const mask = this.keys | this.touch | this.pad | this.since;
      this.since = 0;
      return mask & 0x7F;
    },
  };

  window.addEventListener('keydown', (e) => {
    const button = KEYS[e.code];
    if (button === undefined || e.altKey || e.ctrlKey || e.metaKey) return;
    // A control reached with Tab takes its own Enter and Space.
    if (button === 4 && e.code !== 'KeyZ' && e.target.closest && e.target.closest('button, a, input')) return;
    e.preventDefault();  // the arrows would scroll the page, Space and Enter press buttons
    document.body.classList.remove('touch');
    input.press('keys', input.keys | (1 << button));
  });
  window.addEventListener('keyup', (e) => {
    const button = KEYS[e.code];
    if (button === undefined) return;
    if (button === 4 && e.code !== 'KeyZ' && e.target.closest && e.target.closest('button, a, input')) return;
    e.preventDefault();
    input.press('keys', input.keys & ~(1 << button));
  });
  // Keys let go while the page had no focus send no keyup.
  window.addEventListener('blur', () => input.press('keys', 0));

  function readGamepads() {
    let mask = 0;
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    for (const pad of pads) {
      if (!pad || !pad.connected || pad.mapping !== 'standard') continue;
      for (const [index, button] of PAD_BUTTONS)
        if (pad.buttons[index] && pad.buttons[index].pressed) mask |= 1 << button;
      // Only the axis pushed further counts, as in the window.
      const x = pad.axes[0] || 0, y = pad.axes[1] || 0;
      if (Math.max(Math.abs(x), Math.abs(y)) >= STICK_DEAD_ZONE) {
        if (Math.abs(x) >= Math.abs(y)) mask |= 1 << (x < 0 ? 0 : 2);
        else mask |= 1 << (y < 0 ? 1 : 3);
      }
    }
    if (mask !== input.pad) input.press('pad', mask);
  }

  // On-screen buttons: each finger (pointer) holds the button under it, so
  // that a direction and A can be held at once, and a finger sliding onto
  // another button lets go of the first.
  const fingers = new Map();
  const padButtons = [...document.querySelectorAll('[data-button]')];
  function touchChanged() {
    let mask = 0;
    for (const button of fingers.values()) if (button !== null) mask |= 1 << button;
    for (const element of padButtons) element.classList.toggle('held', (mask >> Number(element.dataset.button)) & 1);
    input.press('touch', mask);
  }
  function buttonAt(x, y) {
    const element = document.elementFromPoint(x, y);
    const button = element && element.closest('[data-button]');
    return button ? Number(button.dataset.button) : null;
  }
  for (const element of padButtons) {
    element.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      // A touch is held by the button it went down on (the browser's own
      // capture); the finger's point says which button it is over now.
      if (element.hasPointerCapture(e.pointerId)) element.releasePointerCapture(e.pointerId);
      fingers.set(e.pointerId, Number(element.dataset.button));
      touchChanged();
    });
    element.addEventListener('contextmenu', (e) => e.preventDefault());
  }
  window.addEventListener('pointermove', (e) => {
    if (!fingers.has(e.pointerId)) return;
    const button = buttonAt(e.clientX, e.clientY);
    if (button === fingers.get(e.pointerId)) return;
    fingers.set(e.pointerId, button);
    touchChanged();
  });
  const lift = (e) => {
    if (fingers.delete(e.pointerId)) touchChanged();
  };
  window.addEventListener('pointerup', lift);
  window.addEventListener('pointercancel', lift);
  // The pad appears when the player touches the screen (a laptop's touch
  // screen shows none until then), and goes when keys are used.
  const showTouch = () => document.body.classList.add('touch');
  window.addEventListener('pointerdown', (e) => { if (e.pointerType === 'touch') showTouch(); }, { passive: true });
  window.addEventListener('touchstart', showTouch, { passive: true });

  // --- Screen size, fullscreen, screenshot ---------------------------------
  // The largest whole multiple of 220 x 176 device pixels that fits, centred
  // on black and placed on whole device pixels: every console pixel is a
  // square of the same size, at any device pixel ratio. Sizes and places in
  // CSS pixels are kept in 64ths, which at ratios such as 2.625 fall beside
  // the device pixels and leave an edge row blended; a transform is not
  // rounded so.
  let fittedRatio = 0;
  function fitScreen() {
    const box = $('stage-screen');
    const ratio = window.devicePixelRatio || 1;
    fittedRatio = ratio;
    const w = box.clientWidth * ratio, h = box.clientHeight * ratio;
    const factor = Math.max(1, Math.floor(Math.min(w / WIDTH, h / HEIGHT)));
    const place = box.getBoundingClientRect();
    const [x0, y0] = [place.left + box.clientLeft, place.top + box.clientTop];
    const left = Math.round(x0 * ratio + (w - factor * WIDTH) / 2), top = Math.round(y0 * ratio + (h - factor * HEIGHT) / 2);
    canvas.style.transform = `translate(${left / ratio - x0}px, ${top / ratio - y0}px) scale(${factor / ratio})`;
  }
  new ResizeObserver(fitScreen).observe($('stage-screen'));
  window.addEventListener('resize', fitScreen);
  // Moved to a monitor of another pixel ratio, the page may keep its size.
  // Not every browser tells of that (chromium's emulated ratios do not), so
  // the game's own wake-ups also look. (The query is held: one that nothing
  // refers to may be collected, and its listener with it.)
  let ratioQuery = null;
  function watchRatio() {
    ratioQuery = matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
    ratioQuery.addEventListener('change', () => {
      fitScreen();
      watchRatio();
    }, { once: true });
  }
  watchRatio();

  // Without the Fullscreen API (an iPhone's browser) there is no button.
  const stage = $('stage');
  const requestFullscreen = stage.requestFullscreen || stage.webkitRequestFullscreen;
  const exitFullscreen = document.exitFullscreen || document.webkitExitFullscreen;
  if (typeof requestFullscreen !== 'function' || typeof exitFullscreen !== 'function') {
    $('fullscreen').hidden = true;
  } else {
    $('fullscreen').addEventListener('click', () => {
      try {
        const result = document.fullscreenElement || document.webkitFullscreenElement
          ? exitFullscreen.call(document) : requestFullscreen.call(stage);
        if (result && result.catch) result.catch(() => {});
      } catch { /* refused: the page stays as it is */ }
    });
  }

  function stamp() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
  }
  function download(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }
  $('screenshot').addEventListener('click', () => {
    canvas.toBlob((blob) => download(blob, `voran-${stamp()}.png`), 'image/png');
  });

  // --- Save, Load, New game, Copy link -------------------------------------
  // A control clicked with the mouse gives the focus back, so that Space
  // and Enter go to the game again.
  for (const element of document.querySelectorAll('.tools button')) {
    element.addEventListener('click', (e) => { if (e.detail > 0) element.blur(); });
  }
  $('save').addEventListener('click', () => {
    if (!started || failed) return;
    download(new Blob([takeState()], { type: 'application/octet-stream' }), `voran-${stamp()}.state`);
  });
  $('load').addEventListener('click', () => $('load-file').click());
  $('load-file').addEventListener('change', async () => {
    const file = $('load-file').files[0];
    $('load-file').value = '';
    if (!file || !started || failed) return;
    let bytes;
    try {
      bytes = new Uint8Array(await file.slice(0, ex.voran_state_size() + 1).arrayBuffer());
    } catch (e) {
      notice(`voran: Load: the file cannot be read (${e.message})`);
      return;
    }
    const why = putState(bytes, file.name);
    if (why !== null) {
      notice(why);
      return;
    }
    record.forget();
    $('notice').hidden = true;
    if (hook) hook.loads = (hook.loads ?? 0) + 1;
    keep();
    alike = 0;
    schedule();
  });
  $('new-game').addEventListener('click', () => {
    // The only thing that discards the kept game.
    keeping = false;
    try { localStorage.removeItem(KEPT); } catch { /* nothing kept */ }
    location.replace(location.pathname);
  });
  $('copy-link').addEventListener('click', async () => {
    let link;
    if (new URLSearchParams(location.search).has('input')) {
      link = location.href;  // a replay: the same replay
    } else if (record.seed === null) {
      notice('voran: a game loaded from a file has no link: its frames before the load are not known here');
      return;
    } else {
      const url = new URL(location.pathname, location.href);
      url.search = `?seed=${record.seed}&input=${encodeURIComponent(record.script())}`;
      link = url.href;
    }
    if (hook) hook.link = link;
    try {
      await navigator.clipboard.writeText(link);
      notice('The link that replays this game so far is copied.');
    } catch {
      notice(`The link that replays this game so far: ${link}`);
    }
  });

  // --- The loop ------------------------------------------------------------
  // While the picture moves, the game steps in the animation frame in which
  // its next frame falls due, by the clock the animation frames give, so that
  // its frames keep in step with the display's. Between frames the page
  // sleeps on a timer and asks for no animation frames. Once the picture has
  // stood still for a few frames, the game steps on the timer alone and the
  // page asks the browser for no drawing at all until a frame differs. While
  // the page is hidden it has neither timers nor animation frames.
  const STILL_FRAMES = 3;  // frames alike in a row that make the picture still
  let clockOrigin = 0;
  let request = 0;
  let timer = 0;
  let alike = 0;

  function stepIfDue(clock) {
    if (clock + EARLY_MS < due) return;
    runGame(Math.max(clock, due));
    const changes = changesSeen;
    showFrame();
    alike = changesSeen === changes ? alike + 1 : 0;
  }

  function refitIfRatioChanged() {
    if ((window.devicePixelRatio || 1) !== fittedRatio) fitScreen();
  }

  function animate(now) {
    request = 0;
    if (failed) return;
    refitIfRatioChanged();
    readGamepads();
    stepIfDue(Math.floor(now - clockOrigin));
    schedule();
  }

  function wake() {
    timer = 0;
    if (failed) return;
    refitIfRatioChanged();
    if (alike >= STILL_FRAMES) {
      readGamepads();
      stepIfDue(Math.floor(performance.now() - clockOrigin) + EARLY_MS);
    }
    schedule();
  }

  function schedule() {
    if (request || timer || failed || document.visibilityState !== 'visible') return;
    const still = alike >= STILL_FRAMES;
    // Woken when the frame can first be taken, the page gets it in the very
    // next animation frame: one animation frame per game frame.
    const sleep = due - (performance.now() - clockOrigin) - (still ? 0 : EARLY_MS);
    if (still || sleep > 0) timer = setTimeout(wake, Math.max(0, sleep));
    else request = requestAnimationFrame(animate);
  }

  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') {
      schedule();
      return;
    }
    cancelAnimationFrame(request);
    clearTimeout(timer);
    request = timer = 0;
    keep();
  });
  window.addEventListener('pagehide', keep);
  setInterval(() => { if (document.visibilityState === 'visible') keep(); }, KEEP_EVERY_MS);

  // The test's own clock: `count` frames, each on the time it is due.
  function step(count) {
    for (let i = 0; i < count && !failed; ++i) {
      runGame(due);
      showFrame();
    }
  }

  // --- Start ----------------------------------------------------------------
  // The seed's text goes to the module, which reads it as the runner reads
  // --seed, and words a refusal as the runner does (control bytes escaped).
  function setSeed(value) {
    const bytes = new TextEncoder().encode(value);
    const room = new Uint8Array(ex.memory.buffer, ex.voran_seed_text(), ex.voran_seed_room());
    room.set(bytes.subarray(0, room.length));
    return ex.voran_set_seed(bytes.length) !== 0;
  }

  async function start() {
    let params;
    try {
      params = readParameters();
    } catch (e) {
      say(`voran: ${e.message}`);
      return;
    }
    let module;
    try {
      module = await instantiateModule();
    } catch (e) {
      say(`voran: this browser cannot run the game (${e.message})`);
      return;
    }
    ex = module.instance.exports;
    ex._initialize();
    // The whole script is read before the first frame: a fault on its last
    // line stops the game before it starts.
    let scriptSeed = false;
    if (params.input !== undefined) {
      scriptBytes = new TextEncoder().encode(params.input);
      const checked = ex.voran_check_script();
      if (!checked) {
        say(text(ex.voran_message()));
        return;
      }
      scriptSeed = checked === 2;
    }
    // ?seed= wins over the script's seed line; with neither, a new game
    // each time, as in the window.
    const seed = params.seed !== undefined ? params.seed
      : scriptSeed ? null : String(crypto.getRandomValues(new Uint32Array(1))[0]);
    if (seed !== null && !setSeed(seed)) {
      say(text(ex.voran_message()));
      return;
    }
    if (params.input === undefined) record.seed = seed;
    // The plain page goes on with the game it kept.
    keeping = params.seed === undefined && params.input === undefined;
    if (keeping) resumeKept();
    if (hook) hook.host = { step, samples: buttonSamples, input, record, takeState, putState };
    clockOrigin = performance.now();
    runGame(0);
    showFrame();
    if (!hook || !hook.manualClock) schedule();
  }

  // Served over HTTP the page is an app: its manifest, and a worker that
  // keeps it for offline use. Opened from disk it is one file and asks for
  // nothing else.
  if (/^https?:$/.test(location.protocol)) {
    for (const [rel, href] of [['manifest', 'manifest.webmanifest'], ['apple-touch-icon', 'icons/180.png']]) {
      const link = document.createElement('link');
      Object.assign(link, { rel, href });
      document.head.append(link);
    }
    if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  start();
})();
