'use strict';
// The dialog importhost runs, drawn from its controls; every change goes back
// to the dialog, which checks it, and the views beside it are asked anew.
(() => {
  const $ = (id) => document.getElementById(id);
  const form = $('form');
  let state = null;
  let structure = '';
  let frame = 0;
  let ended = false;
  let views = {inFlight: false, wanted: null, shown: null, url: null};
  let pressRefusal = null;  // a button's refusal, shown until the next change

  function status(text, kind) {
    const s = $('status');
    s.textContent = text || '';
    s.className = kind || '';
  }

  // Actions go one after another, in the order they were made: a field's
  // entry always reaches the dialog before the OK pressed after it.
  let queue = Promise.resolve();
  function send(action) {
    const next = queue.then(() => post(action));
    queue = next.catch(() => {});
    return next;
  }

  async function post(action) {
    if (ended) return {accepted: false};
    try {
      const r = await fetch('/action', {
        method: 'POST', headers: {'Content-Type': 'application/json'},
        body: JSON.stringify(action), credentials: 'same-origin',
      });
      return await r.json();
    } catch (e) {
      return {accepted: false, message: 'importhost does not answer'};
    }
  }

  function fieldMessage(id, text, bad) {
    const m = $(id + '-msg');
    const input = $(id);
    if (m) { m.textContent = text || ''; m.classList.toggle('bad', !!bad); }
    if (input) input.setAttribute('aria-invalid', bad ? 'true' : 'false');
  }

  function labelFor(id, text) {
    const l = document.createElement('label');
    l.htmlFor = id;
    l.textContent = text;
    return l;
  }

  function build(dialog) {
    form.replaceChildren();
    for (const old of $('foot').querySelectorAll('.buttons')) old.remove();
    let parent = form;
    const stack = [];
    for (const row of dialog.rows) {
      if (row.kind === 'group') {
        const fs = document.createElement('fieldset');
        const lg = document.createElement('legend');
        lg.textContent = row.label;
        fs.append(lg);
        parent.append(fs);
        stack.push(parent);
        parent = fs;
      } else if (row.kind === 'end') {
        parent = stack.pop() || form;
      } else if (row.kind === 'buttons') {
        const div = document.createElement('div');
        div.className = 'buttons';
        for (const b of row.buttons) {
          const button = document.createElement('button');
          button.type = 'button';
          button.id = b.id;
          button.textContent = b.label;
          if (b.role) button.className = b.role;
          button.addEventListener('click', () => press(b.id));
          div.append(button);
        }
        parent.append(div);
      } else {
        parent.append(control(row));
      }
    }
  }

  function control(c) {
    const row = document.createElement('div');
    row.className = 'row';
    if (c.kind === 'popup') {
      const sel = document.createElement('select');
      sel.id = c.id;
      c.items.forEach((text, i) => {
        const o = document.createElement('option');
        o.value = String(i);
        // An empty item only separates the items around it.
        if (text === '') { o.disabled = true; o.textContent = '──────'; } else o.textContent = text;
        sel.append(o);
      });
      sel.addEventListener('change', async () => {
        const r = await send({id: c.id, do: 'choose', index: Number(sel.value)});
        if (!r.accepted) status(r.message, 'bad');
      });
      row.append(labelFor(c.id, c.label), sel);
    } else if (c.kind === 'number') {
      const input = document.createElement('input');
      input.type = 'text';
      input.inputMode = 'decimal';
      input.id = c.id;
      input.spellcheck = false;
      input.setAttribute('aria-describedby', c.id + '-msg ' + c.id + '-range');
      const msg = document.createElement('span');
      msg.id = c.id + '-msg';
      msg.className = 'msg';
      const range = document.createElement('span');
      range.id = c.id + '-range';
      range.className = 'range';
      input.addEventListener('change', () => commit(c.id));
      input.addEventListener('keydown', (e) => {
        // As in the terminal dialog: Enter takes the value, then presses OK.
        if (e.key === 'Enter') { e.preventDefault(); commit(c.id).then(() => pressRole('ok')); }
      });
      row.append(labelFor(c.id, c.label), input, msg, range);
    } else if (c.kind === 'checkbox' || c.kind === 'radio') {
      row.classList.add('check');
      if (c.indent) row.classList.add('indent');
      const input = document.createElement('input');
      input.type = c.kind;
      input.id = c.id;
      if (c.kind === 'radio') input.name = c.group;
      input.addEventListener('change', async () => {
        const r = await send(c.kind === 'radio' ? {id: c.id, do: 'select'} : {id: c.id, do: 'check', on: input.checked});
        if (!r.accepted) status(r.message, 'bad');
      });
      const l = labelFor(c.id, c.label);
      l.prepend(input);
      row.append(l);
    } else {
      row.textContent = c.label;
    }
    return row;
  }

  // A field's entry to the dialog, unless the dialog shows it already.
  function commit(id) {
    const input = $(id);
    const held = state && state.refused && state.refused[id];
    if (!input || (input.value === input.dataset.shown && !held)) return Promise.resolve();
    return send({id, do: 'type', text: input.value});
  }

  // Every page shows the one dialog: its values, the entries it refused
  // (until it shows another value there) and why OK would be refused now.
  function fill(next) {
    const dialog = next.dialog;
    const refused = next.refused || {};
    const blocked = next.blocked || {controls: []};
    for (const c of dialog.rows) {
      const el = c.id && $(c.id);
      if (!el) continue;
      if (c.kind === 'popup') el.value = String(c.value);
      else if (c.kind === 'checkbox' || c.kind === 'radio') el.checked = !!c.value;
      else if (c.kind === 'number') {
        // What the person is typing here stays.
        const editing = document.activeElement === el && el.value !== el.dataset.shown &&
            !(refused[c.id] && refused[c.id].text === el.value);
        if (!editing) el.value = refused[c.id] ? refused[c.id].text : c.value;
        el.dataset.shown = c.value;
        const limits = 'Range: ' + c.range.replace(/^from /, '');
        el.title = limits;
        $(c.id + '-range').textContent = limits;
        if (refused[c.id]) fieldMessage(c.id, refused[c.id].message, true);
        else if (blocked.controls.includes(c.id)) fieldMessage(c.id, blocked.message, true);
        else if (!(pressRefusal && pressRefusal.controls.includes(c.id))) fieldMessage(c.id, '', false);
      }
    }
  }

  function pressRole(role) {
    const b = document.querySelector('.buttons button.' + role);
    if (b && !b.disabled) press(b.id);
  }

  // A button the dialog refuses to act on (OK with values it will not
  // take): the reason in the status line and beside every control it names.
  async function press(id) {
    const r = await send({id, do: 'press'});
    if (r.accepted && !r.message) return;
    status(r.message || 'Refused', 'bad');
    pressRefusal = {version: r.version || 0, controls: r.controls || []};
    for (const c of pressRefusal.controls) fieldMessage(c, r.message, true);
  }

  // The words for each end come with the state, from importhost's own list.
  function end(how) {
    if (ended) return;
    ended = true;
    for (const el of document.querySelectorAll('input, select, button')) el.disabled = true;
    const texts = (state && state.ends) || {};
    status(texts[how] || texts.closed || '', 'done');
  }

  function apply(next) {
    state = next;
    if (pressRefusal && next.version > pressRefusal.version) {
      for (const c of pressRefusal.controls) fieldMessage(c, '', false);
      status('');
      pressRefusal = null;
    }
    const d = next.dialog;
    document.title = (d.title || 'Dialog') + ' — importhost';
    $('title').textContent = d.title || '';
    $('subject').textContent = next.subject && next.subject.name ? next.subject.label + ': ' + next.subject.name : '';
    const shape = JSON.stringify(d.rows.map((r) => [r.kind, r.id, r.label, r.items]));
    if (shape !== structure) {
      build(d);
      // The dialog's buttons stay in view at the foot of its panel.
      $('foot').prepend(...form.querySelectorAll(':scope > .buttons'));
      structure = shape;
    }
    fill(next);
    for (const el of document.querySelectorAll('#dialog input, #dialog select, #dialog button')) el.disabled = !!next.storing;
    if (next.storing) status('Saving…');
    else if (next.notice) status(next.notice, 'bad');
    const frames = next.frames || [];
    $('frame-box').hidden = frames.length < 2;
    if (frames.length >= 2) {
      $('frame').max = String(frames.length - 1);
      $('frame-name').textContent = frames[frame] || '';
    }
    if (next.closed) end(next.closed);
    else refreshViews();
  }

  // --- the views beside the dialog ----------------------------------------

  function refreshViews() {
    if (!state) return;
    const box = $('preview-box');
    const actual = $('actual').checked;
    const ratio = window.devicePixelRatio || 1;
    const w = actual ? 0 : Math.round(box.clientWidth * ratio);
    const h = actual ? 0 : Math.round(box.clientHeight * ratio);
    views.wanted = {version: state.version, frame, w, h, alpha: $('alpha').checked ? 1 : 0};
    pump();
  }

  // A PNG's colour type 6 is RGBA.
  async function hasAlpha(blob) {
    const head = new Uint8Array(await blob.slice(0, 26).arrayBuffer());
    return head.length === 26 && head[25] === 6;
  }

  // The frame's picture, or a placeholder and the reason in its place: never
  // another frame's picture under this frame's number.
  async function showPreview(img, want) {
    const el = $('preview');
    const error = $('preview-error');
    const box = $('preview-box');
    if (!img.ok) {
      error.textContent = await img.text();
      el.hidden = true;
      el.removeAttribute('src');
      box.classList.remove('matte');
      box.classList.add('failed');
      error.hidden = false;
      el.dataset.version = String(want.version);
      return;
    }
    const blob = await img.blob();
    const alpha = !want.alpha && await hasAlpha(blob);
    const url = URL.createObjectURL(blob);
    await new Promise((resolve) => { el.onload = resolve; el.onerror = resolve; el.src = url; });
    if (views.url) URL.revokeObjectURL(views.url);
    views.url = url;
    el.hidden = false;
    error.hidden = true;
    box.classList.remove('failed');
    // A checkerboard shows through where the picture is transparent.
    box.classList.toggle('matte', alpha);
    $('alpha-box').hidden = !(alpha || want.alpha);
    el.dataset.version = String(want.version);
  }

  async function pump() {
    if (views.inFlight || !views.wanted) return;
    const want = views.wanted;
    views.wanted = null;
    if (views.shown && JSON.stringify(views.shown) === JSON.stringify(want)) return;
    views.inFlight = true;
    $('busy').className = 'on';
    const q = `frame=${want.frame}&v=${want.version}`;
    try {
      const [img, plots] = await Promise.all([
        fetch(`/preview.png?${q}&w=${want.w}&h=${want.h}&alpha=${want.alpha}`, {credentials: 'same-origin'}),
        fetch(`/plots.json?${q}`, {credentials: 'same-origin'}),
      ]);
      await showPreview(img, want);
      if (plots.ok) { views.plots = await plots.json(); draw(views.plots); }
      views.shown = want;
    } catch (e) {
      /* the next change asks again */
    }
    views.inFlight = false;
    $('busy').className = '';
    pump();
  }

  function canvasContext(id) {
    const c = $(id);
    const ratio = window.devicePixelRatio || 1;
    c.width = Math.max(1, Math.round(c.clientWidth * ratio));
    c.height = Math.max(1, Math.round(c.clientHeight * ratio));
    const g = c.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    return {g, w: c.clientWidth, h: c.clientHeight};
  }

  const css = (name) => getComputedStyle(document.documentElement).getPropertyValue(name).trim();

  function axes(g, w, h, pad, xTop, yTop, yLabel) {
    g.strokeStyle = css('--axis');
    g.lineWidth = 1;
    g.strokeRect(pad.l, pad.t, w - pad.l - pad.r, h - pad.t - pad.b);
    g.fillStyle = css('--dim');
    g.font = '11px system-ui, sans-serif';
    g.textAlign = 'left';
    g.fillText('0', pad.l, h - 6);
    g.textAlign = 'right';
    g.fillText(String(xTop), w - pad.r, h - 6);
    g.fillText(yLabel, pad.l - 4, pad.t + 8);
    g.fillText('0', pad.l - 4, h - pad.b);
  }

  // A dashed line at a code, its label kept inside the canvas: black's on
  // the line's left, white's on its right, so the two never cover each other.
  function marker(g, x, top, bottom, text, color, w, side) {
    g.strokeStyle = color;
    g.setLineDash([4, 3]);
    g.beginPath();
    g.moveTo(x, top);
    g.lineTo(x, bottom);
    g.stroke();
    g.setLineDash([]);
    g.fillStyle = color;
    const width = g.measureText(text).width;
    const left = side === 'left' ? x - 3 - width : x + 3;
    g.textAlign = 'left';
    g.fillText(text, Math.max(2, Math.min(left, w - width - 2)), top - 4);
  }

  // With no plots (a frame that failed, values OK refuses) the canvas is
  // empty and its note says why.
  function note(id, text) {
    const n = $(id + '-note');
    n.textContent = text || '';
    n.hidden = !text;
  }

  function draw(plots) {
    const marks = (state && state.marks) || {};
    const curve = plots.curve && !plots.curve.error ? plots.curve : null;
    if (curve) drawCurve(curve, marks);
    else canvasContext('curve');
    note('curve', curve ? '' : 'No curve: ' + ((plots.curve && plots.curve.error) || 'none for these values'));
    if (plots.histogram) drawHistogram(plots.histogram, marks);
    else canvasContext('histogram');
    note('histogram', plots.histogram ? '' : 'No histogram: the frame cannot be read');
  }

  function drawCurve(curve, marks) {
    const {g, w, h} = canvasContext('curve');
    const pad = {l: 36, r: 10, t: 18, b: 20};
    // Levels above white show up to twice white; the highest is named.
    let most = 1;
    for (const v of curve.values) if (v > most) most = v;
    const yTop = Math.min(most, 2);
    const X = (c) => pad.l + (c / curve.top) * (w - pad.l - pad.r);
    const Y = (v) => h - pad.b - (Math.max(0, Math.min(v, yTop)) / yTop) * (h - pad.t - pad.b);
    axes(g, w, h, pad, curve.top, yTop, yTop.toFixed(2));
    if (yTop > 1) {
      g.strokeStyle = css('--axis');
      g.beginPath();
      g.moveTo(pad.l, Y(1));
      g.lineTo(w - pad.r, Y(1));
      g.stroke();
      g.fillStyle = css('--dim');
      g.textAlign = 'right';
      g.fillText('1', pad.l - 4, Y(1) + 4);
    }
    const ink = css('--curve');
    $('curve').dataset.ink = ink;
    g.strokeStyle = ink;
    g.lineWidth = 1.5;
    g.beginPath();
    curve.codes.forEach((c, i) => (i ? g.lineTo(X(c), Y(curve.values[i])) : g.moveTo(X(c), Y(curve.values[i]))));
    g.stroke();
    g.lineWidth = 1;
    if (most > yTop) {
      g.fillStyle = css('--dim');
      g.textAlign = 'right';
      g.fillText('highest ' + (most < 1e6 ? most.toFixed(2) : most.toExponential(1)) + ' ↑', w - pad.r - 4, pad.t + 12);
    }
    if (marks.black !== undefined) marker(g, X(marks.black), pad.t, h - pad.b, 'black ' + marks.black, css('--mark-black'), w, 'left');
    if (marks.white !== undefined) marker(g, X(marks.white), pad.t, h - pad.b, 'white ' + marks.white, css('--mark-white'), w, 'right');
  }

  function drawHistogram(hist, marks) {
    const {g, w, h} = canvasContext('histogram');
    const pad = {l: 36, r: 10, t: 18, b: 20};
    let most = 1;
    for (const ch of hist.bins) for (const n of ch) if (n > most) most = n;
    const n = hist.bins.length ? hist.bins[0].length : 0;
    const X = (c) => pad.l + (c / hist.top) * (w - pad.l - pad.r);
    axes(g, w, h, pad, hist.top, 1, 'log n');
    const scale = Math.log1p(most);
    const colors = [css('--hist-r'), css('--hist-g'), css('--hist-b')];
    // One column per canvas pixel, holding the fullest bin it covers, so
    // narrow spikes stay visible.
    const left = pad.l, width = Math.max(1, Math.floor(w - pad.l - pad.r));
    g.globalAlpha = 0.75;
    hist.bins.forEach((bins, ch) => {
      const cols = new Array(width).fill(0);
      for (let i = 0; i < n; ++i) {
        const x = Math.min(width - 1, Math.floor(((i * hist.binWidth) / hist.top) * width));
        if (bins[i] > cols[x]) cols[x] = bins[i];
      }
      g.fillStyle = colors[ch];
      for (let x = 0; x < width; ++x) {
        if (!cols[x]) continue;
        const top = (Math.log1p(cols[x]) / scale) * (h - pad.t - pad.b);
        g.fillRect(left + x, h - pad.b - top, 1, top);
      }
    });
    g.globalAlpha = 1;
    if (marks.black !== undefined) marker(g, X(marks.black), pad.t, h - pad.b, 'black', css('--mark-black'), w, 'left');
    if (marks.white !== undefined) marker(g, X(marks.white), pad.t, h - pad.b, 'white', css('--mark-white'), w, 'right');
  }

  // --- start ----------------------------------------------------------------

  $('actual').addEventListener('change', () => {
    $('preview-box').classList.toggle('actual', $('actual').checked);
    refreshViews();
  });
  $('alpha').addEventListener('change', refreshViews);
  $('frame').addEventListener('input', () => {
    frame = Number($('frame').value);
    if (state) $('frame-name').textContent = (state.frames || [])[frame] || '';
    refreshViews();
  });
  let resizeTimer = 0;
  window.addEventListener('resize', () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(refreshViews, 150);
  });
  // The plots' colours follow a light/dark switch.
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => { if (views.plots) draw(views.plots); });
  // As in the terminal dialog: Esc is Cancel, wherever the focus is.
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !ended && !e.defaultPrevented) { e.preventDefault(); pressRole('cancel'); }
  });
  // Leaving a page whose values were changed asks first.
  window.addEventListener('beforeunload', (e) => {
    const typing = [...document.querySelectorAll('#form input[type=text]')].some((el) => el.value !== el.dataset.shown);
    if (ended || !state || !(state.edited || typing)) return;
    e.preventDefault();
    e.returnValue = '';
  });

  // The dialog's state comes down an event stream; a page past the streams
  // importhost keeps (a browser's connections to it are few) polls instead.
  let polling = 0;
  function poll() {
    if (polling) return;
    let misses = 0;
    const tick = async () => {
      if (ended) { clearInterval(polling); return; }
      try {
        const r = await fetch('/state', {credentials: 'same-origin'});
        if (!r.ok) throw new Error(String(r.status));
        const next = await r.json();
        misses = 0;
        if (!state || next.version !== state.version || next.closed) apply(next);
      } catch (e) {
        if (++misses >= 3) end('lost');
      }
    };
    polling = setInterval(tick, 1000);
    tick();
  }
  const events = new EventSource('/events');
  events.addEventListener('state', (e) => apply(JSON.parse(e.data)));
  events.addEventListener('error', () => {
    if (ended) { events.close(); return; }
    if (events.readyState === EventSource.CLOSED) poll();
    else status('Reconnecting to importhost…');
  });
  events.addEventListener('open', () => { if (!ended) status(''); });
})();
