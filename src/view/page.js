"use strict";
(function () {
  const data = JSON.parse(document.getElementById("phrase").textContent);
  const audio = document.getElementById("audio");
  const canvas = document.getElementById("wave");
  const view = document.getElementById("view");
  const tip = document.getElementById("tip");
  const pan = document.getElementById("pan");
  const spanText = document.getElementById("span");
  const rate = data.rate, total = Math.max(data.samples / rate, 0.001);
  const lanes = { label: 0, mark: 18, clip: 32, wave: 42, waveHeight: 120, axis: 162, height: 196 };
  // The picture's palette, as the page holds it.
  const colour = data.palette;
  const bandFill = [colour.band0, colour.band1], envelopeStroke = [colour.envelope0, colour.envelope1];
  const markColour = colour;
  const letters = { ignored: "I", typo: "?", rate: "R" };
  let t0 = 0, span = total;
  let gHi = 1;
  for (const n of data.notes) for (const e of n.env) gHi = Math.max(gHi, e[1]);

  const seconds = (s) => s / rate;
  const fmt = (t) => t.toFixed(3) + " s";
  const width = () => canvas.clientWidth;
  const xOf = (t) => (t - t0) / span * width();
  const tOf = (x) => t0 + x / width() * span;

  function setView(start, length) {
    span = Math.min(Math.max(length, 0.01), total);
    t0 = Math.min(Math.max(start, 0), total - span);
    view.dataset.t0 = t0;
    view.dataset.span = span;
    spanText.textContent = fmt(t0) + " to " + fmt(t0 + span);
    pan.disabled = span >= total;
    pan.value = total > span ? Math.round(t0 / (total - span) * 1000) : 0;
    draw();
  }

  function zoom(factor, around) {
    const at = around === undefined ? t0 + span / 2 : around;
    const next = Math.min(Math.max(span * factor, 0.01), total);
    setView(at - (at - t0) / span * next, next);
  }

  // The lowest and highest sample of columns [a, b), or null where none.
  function extremes(a, b) {
    const cols = data.columns;
    let lo = 32767, hi = -32768, any = false;
    for (let c = Math.max(a, 0); c < Math.min(b, cols.length / 2); ++c) {
      const l = cols[2 * c], h = cols[2 * c + 1];
      if (l > h) continue;
      any = true;
      lo = Math.min(lo, l);
      hi = Math.max(hi, h);
    }
    return any ? [lo, hi] : null;
  }

  function waveY(s) {
    return lanes.wave + lanes.waveHeight / 2 - s / 32768 * lanes.waveHeight / 2;
  }

  // text as much as fits in room pixels, ended with "…" where it is cut,
  // never inside a word's character; "" when not even one character fits.
  function fitted(g, text, room) {
    if (g.measureText(text).width <= room) return text;
    const chars = Array.from(text);
    for (let n = chars.length - 1; n > 0; --n) {
      const cut = chars.slice(0, n).join("").trimEnd() + "\u2026";
      if (g.measureText(cut).width <= room) return cut;
    }
    return "";
  }

  function axisStep(pxPerSecond) {
    const steps = [0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 30, 60, 120, 300, 600];
    for (const s of steps) if (s * pxPerSecond >= 70) return s;
    return 1200;
  }

  function draw() {
    const ratio = window.devicePixelRatio || 1, w = width();
    canvas.width = Math.round(w * ratio);
    canvas.height = Math.round(lanes.height * ratio);
    const g = canvas.getContext("2d");
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.fillStyle = "#ffffff";
    g.fillRect(0, 0, w, lanes.height);
    g.font = "11px 'DejaVu Sans', Verdana, sans-serif";
    const visible = (a, b) => xOf(b) >= 0 && xOf(a) <= w;
    // What is drawn, for a reader of the page's state: the labels as shown
    // with the room each had, the grid's lines, the first time label's left.
    const drawn = { labels: [], beats: 0, axisLeft: null };
    // Bands, with their labels where the next band leaves room.
    data.notes.forEach((n, k) => {
      const a = seconds(n.from), b = seconds(n.to);
      if (!visible(a, b)) return;
      const x0 = xOf(a), x1 = Math.max(xOf(b), x0 + 1);
      g.fillStyle = bandFill[k % 2];
      g.fillRect(x0, lanes.label, x1 - x0, 18);
      g.fillRect(x0, lanes.wave, x1 - x0, lanes.waveHeight);
      let end = x1;
      const next = data.notes[k + 1];
      if (next && xOf(seconds(next.from)) > x0) end = Math.min(end, xOf(seconds(next.from)));
      const from = Math.max(x0, 0) + 3;
      const label = fitted(g, n.label, end - from - 4);
      drawn.labels.push({ note: k, text: label, room: end - from - 4, width: g.measureText(label).width });
      if (label) {
        g.fillStyle = "#1f2933";
        g.fillText(label, from, 13);
      }
    });
    // The beats of the notes written at a tempo, bars of 4 darker.
    for (const n of data.notes) {
      if (!(n.tempo > 0) || !visible(seconds(n.from), seconds(n.to))) continue;
      const beat = 60 / n.tempo, a = Math.max(seconds(n.from), t0), b = Math.min(seconds(n.to), t0 + span);
      if ((b - a) / beat * 2 > w) continue; // closer than two pixels: no grid
      for (let k = Math.ceil(seconds(n.from) / beat - 1e-9); k * beat < seconds(n.to); ++k) {
        if (k * beat < a) continue;
        const x = Math.round(xOf(k * beat)) + 0.5;
        g.fillStyle = k % 4 === 0 ? colour.bar : colour.beat;
        g.fillRect(x - 0.5, lanes.mark, 1, lanes.axis - lanes.mark);
        ++drawn.beats;
      }
    }
    for (const n of data.notes) {
      if (n.gap && visible(seconds(n.gap[0]), seconds(n.gap[1]))) {
        const x0 = xOf(seconds(n.gap[0])), x1 = Math.max(xOf(seconds(n.gap[1])), x0 + 1);
        g.fillStyle = colour.gapFill;
        g.fillRect(x0, lanes.wave, x1 - x0, lanes.waveHeight);
        g.setLineDash([4, 3]);
        g.strokeStyle = colour.gapStroke;
        g.strokeRect(x0, lanes.wave, x1 - x0, lanes.waveHeight);
        g.setLineDash([]);
      }
      const tint = (s, fill, alpha) => {
        if (!s || !visible(seconds(s[0]), seconds(s[1]))) return;
        const x0 = xOf(seconds(s[0])), x1 = Math.max(xOf(seconds(s[1])), x0 + 1);
        g.fillStyle = fill;
        g.globalAlpha = alpha;
        g.fillRect(x0, lanes.wave, x1 - x0, lanes.waveHeight);
        g.globalAlpha = 1;
      };
      if (n.rest) tint([n.from, n.to], colour.rest, 0.45);
      tint(n.mixed, colour.mixed, 0.3);
    }
    // The waveform: per pixel the lowest and highest sample of its columns.
    g.strokeStyle = "#c5ccd4";
    g.beginPath();
    g.moveTo(0, waveY(0) + 0.5);
    g.lineTo(w, waveY(0) + 0.5);
    g.stroke();
    g.fillStyle = colour.wave;
    const perSecond = data.perSecond;
    for (let x = 0; x < w; ++x) {
      const a = Math.floor(tOf(x) * perSecond), b = Math.max(Math.floor(tOf(x + 1) * perSecond), a + 1);
      const e = extremes(a, b);
      if (!e) continue;
      const top = Math.floor(waveY(e[1])), bottom = Math.ceil(waveY(e[0]));
      g.fillRect(x, top, 1, Math.max(bottom - top, 1));
    }
    // Envelopes (a rest has none).
    data.notes.forEach((n, k) => {
      if (!n.env.length || !visible(seconds(n.from), seconds(n.to))) return;
      g.strokeStyle = envelopeStroke[k % 2];
      g.lineWidth = 2;
      g.beginPath();
      n.env.forEach((e, q) => {
        const x = xOf(seconds(e[0])), y = lanes.wave + lanes.waveHeight * (gHi - e[1]) / gHi;
        if (q === 0) g.moveTo(x, y); else g.lineTo(x, y);
      });
      g.stroke();
      g.lineWidth = 1;
    });
    // Clips, in their lane.
    g.fillStyle = colour.clip;
    for (const c of data.clips) {
      const a = c[0] / perSecond, b = c[1] / perSecond;
      if (!visible(a, b)) continue;
      const x0 = xOf(a);
      g.fillRect(x0, lanes.clip + 1, Math.max(xOf(b) - x0, 1), 8);
    }
    // Findings, in their lane.
    let note = -1, badges = 0;
    for (const f of data.findings) {
      if (f.note !== note) badges = 0;
      note = f.note;
      f.marks = null;
      if (f.what === "clipping") continue;
      const a = seconds(f.from), b = seconds(f.to), x = xOf(a);
      g.fillStyle = g.strokeStyle = markColour[f.what];
      if (f.what === "click") {
        if (x < -6 || x > w + 6) continue;
        g.beginPath();
        g.moveTo(x - 5, lanes.mark + 2);
        g.lineTo(x + 5, lanes.mark + 2);
        g.lineTo(x, lanes.mark + 11);
        g.fill();
        g.setLineDash([3, 2]);
        g.beginPath();
        g.moveTo(x + 0.5, lanes.wave);
        g.lineTo(x + 0.5, lanes.axis);
        g.stroke();
        g.setLineDash([]);
        f.marks = [x - 6, x + 6];
      } else if (f.what === "cut") {
        if (!visible(a, b)) continue;
        const x1 = Math.max(xOf(b), x + 1);
        g.fillRect(x, lanes.mark + 4, x1 - x, 6);
        g.globalAlpha = 0.15;
        g.fillRect(x, lanes.wave, x1 - x, lanes.waveHeight);
        g.globalAlpha = 1;
        f.marks = [x, x1];
      } else {
        const bx = x + 12 * badges++;
        if (bx + 11 < 0 || bx > w) continue;
        g.fillRect(bx, lanes.mark + 1, 11, 12);
        g.fillStyle = "#ffffff";
        g.font = "bold 10px 'DejaVu Sans', Verdana, sans-serif";
        g.fillText(letters[f.what], bx + 2, lanes.mark + 11);
        g.font = "11px 'DejaVu Sans', Verdana, sans-serif";
        f.marks = [bx, bx + 11];
      }
    }
    // The time axis.
    g.strokeStyle = "#555";
    g.fillStyle = "#444";
    g.font = "10px 'DejaVu Sans', Verdana, sans-serif";
    g.textAlign = "center";
    g.beginPath();
    g.moveTo(0, lanes.axis + 0.5);
    g.lineTo(w, lanes.axis + 0.5);
    const step = axisStep(w / span), digits = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
    for (let k = Math.ceil(t0 / step); k * step <= t0 + span; ++k) {
      const x = Math.round(xOf(k * step)) + 0.5;
      g.moveTo(x, lanes.axis);
      g.lineTo(x, lanes.axis + 6);
      // Centred on its tick, but never past the canvas's edges.
      const text = (k * step).toFixed(digits) + " s", half = g.measureText(text).width / 2;
      const at = Math.min(Math.max(x, half + 1), w - half - 1);
      if (drawn.axisLeft === null) drawn.axisLeft = at - half;
      g.fillText(text, at, lanes.axis + 17);
    }
    g.stroke();
    g.textAlign = "start";
    view.dataset.drawn = JSON.stringify(drawn);
    // The cursor: where the audio is.
    const c = xOf(audio.currentTime);
    if (c >= 0 && c <= w) {
      g.fillStyle = "#d62828";
      g.fillRect(Math.round(c), 0, 2, lanes.axis);
    }
  }

  // What is under the pointer: a finding's mark, else the note drawn on top.
  function hit(x, y) {
    if (y >= lanes.mark && y < lanes.clip)
      for (const f of data.findings)
        if (f.marks && x >= f.marks[0] && x <= f.marks[1]) return { finding: f };
    const t = tOf(x);
    for (let k = data.notes.length - 1; k >= 0; --k) {
      const n = data.notes[k];
      const x0 = xOf(seconds(n.from)), x1 = Math.max(xOf(seconds(n.to)), x0 + 1);
      if (x >= x0 && x < x1 && (t >= seconds(n.from) || x - x0 < 1)) return { note: n };
    }
    return null;
  }

  function playFrom(t) {
    audio.currentTime = t;
    if (t < t0 || t > t0 + span) setView(t - span / 10, span); else draw();
    const started = audio.play();
    if (started && started.catch) started.catch(() => {});
  }

  function pointer(e) {
    const r = canvas.getBoundingClientRect();
    return [e.clientX - r.left, e.clientY - r.top];
  }

  canvas.addEventListener("click", (e) => {
    const [x, y] = pointer(e);
    const h = hit(x, y);
    if (h && h.finding) playFrom(seconds(h.finding.from));
    else if (h && h.note) playFrom(seconds(h.note.from));
  });
  canvas.addEventListener("mousemove", (e) => {
    const [x, y] = pointer(e);
    const h = hit(x, y);
    if (!h) { tip.hidden = true; return; }
    tip.textContent = h.finding ? "line " + h.finding.line + ": " + h.finding.what + ": " + h.finding.detail : h.note.title;
    tip.hidden = false;
    tip.style.left = Math.min(x + 12, Math.max(width() - 420, 0)) + "px";
    tip.style.top = (y + 16) + "px";
  });
  canvas.addEventListener("mouseleave", () => { tip.hidden = true; });
  canvas.addEventListener("wheel", (e) => {
    e.preventDefault();
    if (Math.abs(e.deltaX) > Math.abs(e.deltaY) || e.shiftKey)
      setView(t0 + (e.deltaX || e.deltaY) / width() * span, span);
    else
      zoom(e.deltaY < 0 ? 0.8 : 1.25, tOf(pointer(e)[0]));
  }, { passive: false });
  document.getElementById("zoom-in").addEventListener("click", () => zoom(0.5, audio.currentTime > t0 && audio.currentTime < t0 + span ? audio.currentTime : undefined));
  document.getElementById("zoom-out").addEventListener("click", () => zoom(2));
  document.getElementById("zoom-all").addEventListener("click", () => setView(0, total));
  pan.addEventListener("input", () => setView(pan.value / 1000 * (total - span), span));
  for (const row of document.querySelectorAll("#findings tbody tr"))
    row.addEventListener("click", () => playFrom(Number(row.dataset.from)));
  // The cursor follows playback, and the view pages along with it.
  function follow() {
    const t = audio.currentTime;
    if (!audio.paused && (t > t0 + span || t < t0)) setView(t, span); else draw();
    if (!audio.paused) requestAnimationFrame(follow);
  }
  audio.addEventListener("play", () => requestAnimationFrame(follow));
  audio.addEventListener("seeked", draw);
  audio.addEventListener("timeupdate", () => { if (audio.paused) draw(); });
  window.addEventListener("resize", draw);
  setView(0, total);
})();
