// The page's host for the game's WebAssembly module: it reads the page's
// parameters, hands the module the clock and the buttons, runs it one frame
// at a time from requestAnimationFrame, and colours the 4-bit frames it
// shows into the canvas. The keyboard, game controllers and the on-screen
// buttons all end in one button mask; "pressed" is worked out by the game's
// platform core, not here.
'use strict';

(() => {
  const WIDTH = 220;
  const HEIGHT = 176;
  const FRAME_BYTES = (WIDTH / 2) * HEIGHT;
  // KeyboardEvent.code, the key's place on the keyboard: Z, X and C sit under
  // the left hand whatever the layout prints on them.
  const KEYS = { ArrowLeft: 0, ArrowUp: 1, ArrowRight: 2, ArrowDown: 3, KeyZ: 4, KeyX: 5, KeyC: 6 };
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

  function say(text) {
    const line = $('message');
    line.textContent = text;
    line.hidden = false;
    document.body.classList.add('stopped');
  }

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

  function decodeBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // The module is in the page gzip'd: a third of the download.
  async function moduleBytes() {
    const packed = new Blob([decodeBase64(document.getElementById('module').textContent.trim())]);
    return new Response(packed.stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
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
    e.preventDefault();  // the arrows would scroll the page
    input.press('keys', input.keys | (1 << button));
  });
  window.addEventListener('keyup', (e) => {
    const button = KEYS[e.code];
    if (button === undefined) return;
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

  // On-screen buttons: each finger (pointer) holds the button it went down
  // on, so that a direction and A can be held at once.
  const fingers = new Map();
  function touchChanged() {
    let mask = 0;
    for (const button of fingers.values()) mask |= 1 << button;
    input.press('touch', mask);
  }
  for (const element of document.querySelectorAll('[data-button]')) {
    const button = Number(element.dataset.button);
    element.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      element.setPointerCapture(e.pointerId);
      fingers.set(e.pointerId, button);
      element.classList.add('held');
      touchChanged();
    });
    const up = (e) => {
      if (!fingers.delete(e.pointerId)) return;
      if (![...fingers.values()].includes(button)) element.classList.remove('held');
      touchChanged();
    };
    element.addEventListener('pointerup', up);
    element.addEventListener('pointercancel', up);
    element.addEventListener('contextmenu', (e) => e.preventDefault());
  }
  const coarse = window.matchMedia('(pointer: coarse)');
  const showTouch = () => document.body.classList.add('touch');
  if (coarse.matches || navigator.maxTouchPoints > 0) showTouch();
  window.addEventListener('touchstart', showTouch, { once: true, passive: true });

  // --- Screen size, fullscreen, screenshot ---------------------------------
  // The largest whole multiple of 220 x 176 device pixels that fits, centred
  // on black: every console pixel is a square of the same size.
  function fitScreen() {
    const box = $('stage-screen');
    const ratio = window.devicePixelRatio || 1;
    const w = box.clientWidth * ratio, h = box.clientHeight * ratio;
    const factor = Math.max(1, Math.floor(Math.min(w / WIDTH, h / HEIGHT)));
    canvas.style.width = `${(factor * WIDTH) / ratio}px`;
    canvas.style.height = `${(factor * HEIGHT) / ratio}px`;
  }
  new ResizeObserver(fitScreen).observe($('stage-screen'));

  $('fullscreen').addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('stage').requestFullscreen().catch(() => {});
  });

  function stamp() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
  }
  $('screenshot').addEventListener('click', () => {
    canvas.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = `voran-${stamp()}.png`;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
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

  function animate(now) {
    request = 0;
    if (failed) return;
    readGamepads();
    stepIfDue(Math.floor(now - clockOrigin));
    schedule();
  }

  function wake() {
    timer = 0;
    if (failed) return;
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
  });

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
      module = await WebAssembly.instantiate(await moduleBytes(), imports);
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
    if (hook) hook.host = { step, samples: buttonSamples, input };
    clockOrigin = performance.now();
    runGame(0);
    showFrame();
    if (!hook || !hook.manualClock) schedule();
  }

  start();
})();
