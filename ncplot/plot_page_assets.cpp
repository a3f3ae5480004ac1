// The backplot page's style and script. The page's policy allows exactly
// these two texts (by their SHA-256), so that they are the only ones to run.
#include "ncplot/plot_internal.h"

namespace ncplot {
namespace drawing {

const char *const page_style = R"CSS(
* { box-sizing: border-box; }
html, body { margin: 0; height: 100%; font-family: "DejaVu Sans", Arial, sans-serif; font-size: 13px; }
body { display: flex; flex-direction: column; }
header { padding: 4px 10px; border-bottom: 1px solid #bbb; background: #f6f6f6; }
header h1 { font-size: 16px; margin: 0 0 2px 0; }
header .tools button { font-size: 12px; margin-right: 3px; }
header .tools label { font-size: 12px; }
header .sep { display: inline-block; width: 12px; }
#player { font-size: 12px; color: #123; margin-top: 2px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
#status { font-size: 12px; color: #333; }
main { flex: 1; display: flex; min-height: 0; }
#view { flex: 3; position: relative; overflow: hidden; background: #fff; cursor: crosshair; min-width: 0; }
#view.dragging { cursor: grabbing; }
#plot { position: absolute; left: 0; top: 0; width: 100%; height: 100%; display: block; }
#side { flex: 2; display: flex; flex-direction: column; min-width: 0; border-left: 1px solid #bbb; }
#legend { max-height: 30%; overflow: auto; border-bottom: 1px solid #bbb; padding: 2px 8px; }
#legend table { border-collapse: collapse; font-size: 12px; }
#legend td { padding: 1px 4px; white-space: nowrap; }
#legend .sw { display: inline-block; width: 12px; height: 12px; vertical-align: middle; }
#warn-list { max-height: 20%; overflow: auto; border-bottom: 1px solid #bbb; padding: 2px 8px; }
#legend h2, #warn-list h2, #listing h2 { font-size: 13px; margin: 4px 0; }
#warn-list ul { margin: 0; padding-left: 18px; }
#warn-list a { color: #c00000; }
#listing { flex: 1; overflow: auto; font-family: "DejaVu Sans Mono", monospace; font-size: 12px; position: relative; }
#listing h2 { font-family: "DejaVu Sans", Arial, sans-serif; padding: 0 8px; }
#rows { position: relative; }
.b { position: absolute; left: 0; right: 0; height: 16px; line-height: 16px; white-space: pre; padding: 0 8px; cursor: pointer; }
.b:hover { background: #eef3ff; }
.b .n { display: inline-block; min-width: 4.5em; color: #888; text-align: right; padding-right: 1em; }
.b .op { color: #2a6a2a; padding-left: 2em; font-style: italic; }
.b.w .t { color: #c00000; }
.b.hl { background: #ffe58a; }
.b.hl2 { background: #fff4c8; }
.b.cur { outline: 2px solid #ff00d0; outline-offset: -2px; }
#setup { display: none; position: fixed; left: 6%; top: 6%; width: 88%; max-height: 88%; overflow: auto;
         background: #fff; border: 2px solid #555; padding: 12px 16px; box-shadow: 0 4px 24px #0006; }
body.setup-shown #setup { display: block; }
#nc-text { display: none; }
@media print {
  body { display: block; height: auto; }
  header, main { display: none; }
  #setup, body.setup-shown #setup { display: block; position: static; width: auto; max-height: none;
                                     overflow: visible; border: none; box-shadow: none; padding: 0; }
}
)CSS";

// The picture on a canvas from the compact list (plot_data.cpp): pan
// (drag), zoom (wheel, buttons), fit to the sheet; a layer for each tool and
// for the moves and marks; labels only where they collide with nothing;
// a scale bar in the program's units. The listing shows only the lines in
// view, so that a program of a million lines opens as fast as a short one.
// The player runs the program block by block: what is still to come is faint.
const char *const page_script = R"JS(
(function () {
  'use strict';
  var D = JSON.parse(document.getElementById('plot-data').textContent);
  var ORIG = JSON.parse(document.getElementById('origins').textContent);
  var WARNED = JSON.parse(document.getElementById('warned').textContent);
  var text = document.getElementById('nc-text').textContent;
  if (text.charAt(0) === '\n') text = text.substring(1);
  var lines = text.length ? text.split('\n') : [];
  var view = document.getElementById('view');
  var canvas = document.getElementById('plot');
  var ctx = canvas.getContext('2d');
  var listing = document.getElementById('listing');
  var rowsBox = document.getElementById('rows');
  var status = document.getElementById('status');
  var playerText = document.getElementById('player');
  var inch = D.units === 'inch';
  var UNIT = inch ? 25.4 : 1;

  // ---- The events, decoded into columns ----
  var ev = D.ev, n = 0, i, k;
  for (i = 0; i < ev.length;) {
    k = ev[i];
    if (k >= 20) { i += 2; continue; }
    n++;
    i += (k === 4 || k === 5 || k === 8) ? 7 : k === 10 ? 6 : 5;
  }
  var K = new Uint8Array(n), L = new Int32Array(n), C = new Int32Array(n), T = new Uint16Array(n);
  var A = new Float32Array(n), X = new Float64Array(n), Y = new Float64Array(n);
  var E1 = new Float32Array(n), E2 = new Float32Array(n), TM = new Float64Array(n);
  var SC = new Int32Array(n);  // strokes up to and with the event
  var tool = 0, angle = 0, call = 0, line = 0, time = 0, strokes = 0, j = 0;
  for (i = 0; i < ev.length;) {
    k = ev[i];
    if (k === 20) { tool = ev[i + 1]; i += 2; continue; }
    if (k === 21) { angle = ev[i + 1]; i += 2; continue; }
    if (k === 22) { call = ev[i + 1]; i += 2; continue; }
    line += ev[i + 1]; time += ev[i + 2];
    K[j] = k; L[j] = line; C[j] = call; T[j] = tool; A[j] = angle;
    X[j] = ev[i + 3]; Y[j] = ev[i + 4]; TM[j] = time / 100;
    if (k === 4 || k === 5 || k === 8) { E1[j] = ev[i + 5]; E2[j] = ev[i + 6]; i += 7; }
    else if (k === 10) { E1[j] = ev[i + 5]; i += 6; }
    else i += 5;
    if (k === 0) strokes++;
    SC[j] = strokes;
    j++;
  }
  D.ev = null; ev = null;
  var tools = D.tools;
  var shown = [];  // per tool index: its layer is on
  var reachOf = [];
  for (i = 0; i < tools.length; i++) {
    var t = tools[i], p = new Path2D(), r = 0;
    for (k = 0; k < t.o.length; k += 2) {
      if (k === 0) p.moveTo(t.o[k], t.o[k + 1]); else p.lineTo(t.o[k], t.o[k + 1]);
      r = Math.max(r, Math.hypot(t.o[k], t.o[k + 1]));
    }
    p.closePath();
    t.path = p; t.reach = r; t.strokes = 0; t.nibbled = 0; t.cuts = 0;
    shown.push(true); reachOf.push(r);
  }
  var px0 = 0, py0 = 0;
  for (i = 0; i < n; i++) {
    var tt = tools[T[i]];
    if (K[i] === 0) tt.strokes++;
    else if (K[i] === 6) tt.cuts++;
    else if (K[i] >= 3 && K[i] <= 5 && i > 0) tt.nibbled += pathLength(i);
  }
  var layers = { rapids: true, parks: true, marks: true, labels: true };

  function pathLength(e) {
    var x0 = X[e - 1], y0 = Y[e - 1];
    if (K[e] === 3) return Math.hypot(X[e] - x0, Y[e] - y0);
    var r = Math.hypot(x0 - E1[e], y0 - E2[e]);
    var a0 = Math.atan2(y0 - E2[e], x0 - E1[e]), a1 = Math.atan2(Y[e] - E2[e], X[e] - E1[e]);
    var sw = K[e] === 5 ? a1 - a0 : a0 - a1;
    while (sw <= 1e-12) sw += 2 * Math.PI;
    return r * sw;
  }
  function len(mm, digits) {
    var v = mm / UNIT, d = digits === undefined ? (inch ? 3 : 2) : digits;
    var s = v.toFixed(d);
    if (s.indexOf('.') >= 0) s = s.replace(/0+$/, '').replace(/\.$/, '');
    return s === '-0' ? '0' : s;
  }
  var UNITNAME = inch ? 'in' : 'mm';

  // ---- The frame: world (mm, Y up) to the canvas ----
  var vx = 0, vy = 0, kk = 1, dpr = window.devicePixelRatio || 1;
  function box() {
    var b = { x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity };
    return b;
  }
  function take(b, x, y) {
    if (!isFinite(x) || !isFinite(y)) return;
    if (x < b.x0) b.x0 = x; if (x > b.x1) b.x1 = x;
    if (y < b.y0) b.y0 = y; if (y > b.y1) b.y1 = y;
  }
  var work = box();
  for (i = 0; i < n; i++) if (K[i] === 0 || (K[i] >= 3 && K[i] <= 6)) take(work, X[i], Y[i]);
  var all = box();
  take(all, work.x0, work.y0); take(all, work.x1, work.y1);
  if (D.table) { take(all, D.table[0], D.table[1]); take(all, D.table[2], D.table[3]); }
  if (D.sheet) { take(all, D.sheet[0], D.sheet[1]); take(all, D.sheet[2], D.sheet[3]); }
  for (i = 0; i < D.reach.length; i++) { take(all, D.reach[i][0], D.reach[i][1]); take(all, D.reach[i][2], D.reach[i][3]); }
  if (!isFinite(all.x0)) all = { x0: 0, y0: 0, x1: 100, y1: 100 };
  // The sheet with a little of the table around it; without a sheet, what
  // the program works on.
  var home = D.sheet ? { x0: D.sheet[0], y0: D.sheet[1], x1: D.sheet[2], y1: D.sheet[3] }
                     : isFinite(work.x0) ? work : all;
  function fitTo(b) {
    var w = view.clientWidth || 800, h = view.clientHeight || 600;
    var bw = Math.max(b.x1 - b.x0, 10), bh = Math.max(b.y1 - b.y0, 10);
    var m = 0.04 * Math.max(bw, bh);
    kk = Math.min(w / (bw + 2 * m), h / (bh + 2 * m));
    vx = (b.x0 + b.x1) / 2 - w / 2 / kk;
    vy = (b.y0 + b.y1) / 2 + h / 2 / kk;
    draw();
  }
  function sx(x) { return (x - vx) * kk; }
  function sy(y) { return (vy - y) * kk; }
  function wx(px) { return px / kk + vx; }
  function wy(py) { return vy - py / kk; }

  // ---- Drawing ----
  var pos = -1;        // the player's event: what comes after it is faint; -1: the whole program
  var rings = [];      // events of the shown block
  var labelBoxes = [];
  function hullOf(pts) {
    pts.sort(function (a, b) { return a[0] - b[0] || a[1] - b[1]; });
    if (pts.length < 3) return pts;
    var lo = [], up = [], q;
    function cr(o, a, b) { return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]); }
    for (q = 0; q < pts.length; q++) {
      while (lo.length >= 2 && cr(lo[lo.length - 2], lo[lo.length - 1], pts[q]) <= 0) lo.pop();
      lo.push(pts[q]);
    }
    for (q = pts.length - 1; q >= 0; q--) {
      while (up.length >= 2 && cr(up[up.length - 2], up[up.length - 1], pts[q]) <= 0) up.pop();
      up.push(pts[q]);
    }
    lo.pop(); up.pop();
    return lo.concat(up);
  }
  function cutBand(e) {
    var t = tools[T[e]], o = t.o, c = Math.cos(A[e] * Math.PI / 180), s = Math.sin(A[e] * Math.PI / 180);
    var pts = [], q, from = e > 0 ? [X[e - 1], Y[e - 1]] : [X[e], Y[e]];
    for (q = 0; q < o.length; q += 2) {
      var ox = o[q] * c - o[q + 1] * s, oy = o[q] * s + o[q + 1] * c;
      pts.push([from[0] + ox, from[1] + oy]);
      pts.push([X[e] + ox, Y[e] + oy]);
    }
    return hullOf(pts);
  }
  function tryLabel(x, y, textValue, colour) {
    if (!layers.labels) return;
    ctx.font = '11px "DejaVu Sans", Arial, sans-serif';
    var w = ctx.measureText(textValue).width + 4, h = 13, bx = x + 7, by = y - h / 2;
    if (bx < 0 || by < 0 || bx + w > canvas.width / dpr || by + h > canvas.height / dpr) return;
    for (var q = 0; q < labelBoxes.length; q++) {
      var o = labelBoxes[q];
      if (bx < o[2] && o[0] < bx + w && by < o[3] && o[1] < by + h) return;
    }
    labelBoxes.push([bx, by, bx + w, by + h]);
    ctx.fillStyle = colour;
    ctx.fillText(textValue, bx + 2, by + h - 3);
  }
  function visible(e) { return shown[T[e]]; }
  function drawRange(from, to, faint) {
    var W = canvas.width / dpr, H = canvas.height / dpr;
    var x0 = wx(-50), x1 = wx(W + 50), y1 = wy(-50), y0 = wy(H + 50);
    var e, t, kind, a;
    ctx.globalAlpha = faint ? 0.13 : 1;
    // Moves.
    if (layers.rapids || layers.parks) {
      ctx.setLineDash([5, 4]);
      for (var pass = 1; pass <= 2; pass++) {
        if (pass === 1 ? !layers.rapids : !layers.parks) continue;
        ctx.beginPath();
        ctx.strokeStyle = pass === 1 ? '#8c8c8c' : '#404040';
        ctx.lineWidth = pass === 1 ? 0.7 : 1;
        for (e = Math.max(from, 1); e < to; e++) {
          if (K[e] !== pass) continue;
          ctx.moveTo(sx(X[e - 1]), sy(Y[e - 1]));
          ctx.lineTo(sx(X[e]), sy(Y[e]));
        }
        ctx.stroke();
      }
      ctx.setLineDash([]);
    }
    // Nibbled paths as bands of the tool's colour, cuts as the band the
    // footprint sweeps.
    ctx.lineCap = 'round'; ctx.lineJoin = 'round';
    for (e = Math.max(from, 1); e < to; e++) {
      kind = K[e];
      if (kind < 3 || kind > 6 || !visible(e)) continue;
      t = tools[T[e]];
      if (kind === 6) {
        var h = cutBand(e);
        ctx.globalAlpha = faint ? 0.1 : 0.4;
        ctx.fillStyle = t.c;
        ctx.beginPath();
        for (var q = 0; q < h.length; q++) {
          if (q === 0) ctx.moveTo(sx(h[q][0]), sy(h[q][1])); else ctx.lineTo(sx(h[q][0]), sy(h[q][1]));
        }
        ctx.closePath();
        ctx.fill();
        continue;
      }
      ctx.globalAlpha = faint ? 0.1 : 0.55;
      ctx.strokeStyle = t.c;
      ctx.lineWidth = Math.max(t.w * kk, 1);
      ctx.beginPath();
      var fx = X[e - 1], fy = Y[e - 1];
      ctx.moveTo(sx(fx), sy(fy));
      if (kind === 3) {
        ctx.lineTo(sx(X[e]), sy(Y[e]));
      } else {
        var cx = E1[e], cy = E2[e], r = Math.hypot(fx - cx, fy - cy);
        var a0 = -Math.atan2(fy - cy, fx - cx), a1 = -Math.atan2(Y[e] - cy, X[e] - cx);
        var full = Math.abs(fx - X[e]) < 1e-6 && Math.abs(fy - Y[e]) < 1e-6;
        // On the canvas Y runs down: a counter-clockwise arc of the
        // machine (G3) turns the other way.
        if (full) ctx.arc(sx(cx), sy(cy), r * kk, a0, a0 + (kind === 5 ? -2 : 2) * Math.PI, kind === 5);
        else ctx.arc(sx(cx), sy(cy), r * kk, a0, a1, kind === 5);
      }
      ctx.stroke();
    }
    // Strokes: each tool's footprint at its angle.
    ctx.globalAlpha = faint ? 0.13 : 1;
    var lastTool = -1;
    for (e = from; e < to; e++) {
      if (K[e] !== 0 || !visible(e)) continue;
      var xe = X[e], ye = Y[e], ti = T[e], rr = reachOf[ti];
      if (xe + rr < x0 || xe - rr > x1 || ye + rr < y0 || ye - rr > y1) continue;
      if (ti !== lastTool) { ctx.fillStyle = tools[ti].c; lastTool = ti; }
      if (rr * kk < 1.2) {
        ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
        ctx.fillRect(sx(xe) - 1, sy(ye) - 1, 2, 2);
        continue;
      }
      a = A[e] * Math.PI / 180;
      var c = Math.cos(a) * kk * dpr, s = Math.sin(a) * kk * dpr;
      ctx.setTransform(c, -s, -s, -c, sx(xe) * dpr, sy(ye) * dpr);
      ctx.fill(tools[ti].path);
    }
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    // Marks: tool changes, clamp cycles, stops, dwells, the end.
    if (layers.marks) {
      for (e = from; e < to; e++) {
        kind = K[e];
        if (kind < 7) continue;
        var mx = sx(X[e]), my = sy(Y[e]);
        if (mx < -50 || my < -50 || mx > W + 50 || my > H + 50) continue;
        ctx.lineWidth = 1.5;
        if (kind === 7) {
          ctx.strokeStyle = tools[T[e]].c;
          ctx.beginPath();
          ctx.moveTo(mx - 5, my); ctx.lineTo(mx, my - 5); ctx.lineTo(mx + 5, my); ctx.lineTo(mx, my + 5);
          ctx.closePath(); ctx.stroke();
        } else if (kind === 8) {
          ctx.strokeStyle = '#303030'; ctx.fillStyle = '#303030';
          ctx.beginPath(); ctx.arc(mx, my, 5, 0, 2 * Math.PI); ctx.stroke();
          var tx = sx(X[e] + E1[e]), ty = sy(Y[e] + E2[e]), dl = Math.hypot(tx - mx, ty - my);
          if (dl > 1) {
            ctx.lineWidth = 2;
            ctx.beginPath(); ctx.moveTo(mx, my); ctx.lineTo(tx, ty); ctx.stroke();
            var ux = (tx - mx) / dl, uy = (ty - my) / dl, hh = Math.min(12, dl / 2);
            ctx.beginPath(); ctx.moveTo(tx, ty);
            ctx.lineTo(tx - hh * ux - 0.5 * hh * uy, ty - hh * uy + 0.5 * hh * ux);
            ctx.lineTo(tx - hh * ux + 0.5 * hh * uy, ty - hh * uy - 0.5 * hh * ux);
            ctx.closePath(); ctx.fill();
          }
        } else {
          ctx.strokeStyle = kind === 9 ? '#c05000' : '#505050';
          ctx.beginPath();
          for (var o8 = 0; o8 < 8; o8++) {
            var aa = Math.PI / 8 + o8 * Math.PI / 4;
            if (o8 === 0) ctx.moveTo(mx + 5 * Math.cos(aa), my + 5 * Math.sin(aa));
            else ctx.lineTo(mx + 5 * Math.cos(aa), my + 5 * Math.sin(aa));
          }
          ctx.closePath(); ctx.stroke();
        }
      }
    }
    ctx.globalAlpha = 1;
  }
  function labelsFor(from, to) {
    for (var e = from; e < to; e++) {
      var kind = K[e];
      if (kind < 7) continue;
      var mx = sx(X[e]), my = sy(Y[e]);
      if (mx < 0 || my < 0 || mx > canvas.width / dpr || my > canvas.height / dpr) continue;
      if (kind === 7) tryLabel(mx, my, 'T' + tools[T[e]].t, tools[T[e]].c);
      else if (kind === 8) tryLabel(mx, my, 'M10/M11 shift X' + len(E1[e]) + ' Y' + len(E2[e]) + ' ' + UNITNAME, '#303030');
      else if (kind === 9) tryLabel(mx, my, 'M0', '#c05000');
      else if (kind === 10) tryLabel(mx, my, 'G4 ' + (+E1[e].toFixed(2)) + ' s', '#505050');
      else tryLabel(mx, my, 'M2', '#505050');
    }
  }
  function rect(r, fill, stroke, dash) {
    var x = sx(r[0]), y = sy(r[3]), w = (r[2] - r[0]) * kk, h = (r[3] - r[1]) * kk;
    if (fill) { ctx.fillStyle = fill; ctx.fillRect(x, y, w, h); }
    if (stroke) {
      ctx.setLineDash(dash || []);
      ctx.strokeStyle = stroke; ctx.lineWidth = 1; ctx.strokeRect(x, y, w, h);
      ctx.setLineDash([]);
    }
  }
  function scaleBar() {
    var target = 140 / kk / UNIT, p10 = Math.pow(10, Math.floor(Math.log10(target))), step = p10;
    if (p10 * 5 <= target) step = p10 * 5; else if (p10 * 2 <= target) step = p10 * 2;
    var w = step * UNIT * kk, x = 14, y = canvas.height / dpr - 16;
    ctx.fillStyle = 'rgba(255,255,255,0.85)';
    ctx.fillRect(x - 6, y - 20, w + 90, 30);
    ctx.fillStyle = '#000'; ctx.strokeStyle = '#000'; ctx.lineWidth = 2;
    ctx.beginPath(); ctx.moveTo(x, y - 6); ctx.lineTo(x, y); ctx.lineTo(x + w, y); ctx.lineTo(x + w, y - 6); ctx.stroke();
    ctx.fillRect(x, y - 3, w / 2, 3);
    ctx.font = '12px "DejaVu Sans", Arial, sans-serif';
    var label = (+step.toPrecision(6)) + ' ' + UNITNAME;
    ctx.fillText(label, x + w + 6, y);
    view.setAttribute('data-scale', label);
  }
  var pending = false;
  function draw() {
    var w = view.clientWidth, h = view.clientHeight;
    if (canvas.width !== Math.round(w * dpr) || canvas.height !== Math.round(h * dpr)) {
      canvas.width = Math.round(w * dpr); canvas.height = Math.round(h * dpr);
    }
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, w, h);
    if (D.table) rect(D.table, '#ececec', '#9a9a9a');
    if (D.sheet) rect(D.sheet, '#d9e2ec', '#5b7083');
    if (D.table && D.sheet) rect(D.table, null, '#9a9a9a');
    for (var q = 0; q < D.reach.length; q++) rect(D.reach[q], null, '#6a6a6a', [8, 4]);
    if (!D.table && !D.sheet && isFinite(work.x0)) rect([work.x0, work.y0, work.x1, work.y1], null, '#9a9a9a', [4, 4]);
    for (q = 0; q < D.zones.length; q++)
      rect(D.zones[q], D.zones[q][4] ? null : 'rgba(242,163,58,0.45)', '#b05f00', D.zones[q][4] ? [6, 4] : null);
    if (D.clamps && D.table) {
      ctx.fillStyle = '#404040';
      for (q = 0; q < D.clamps.length; q++) ctx.fillRect(sx(D.clamps[q]) - 6, sy(D.table[1]) - 4, 12, 8);
    }
    if (pos < 0) drawRange(0, n, false);
    else { drawRange(pos + 1, n, true); drawRange(0, pos + 1, false); }
    // Warnings in red at the place of their block.
    ctx.strokeStyle = '#e00000'; ctx.lineWidth = 2;
    for (q = 0; q < D.warn.length; q++) {
      ctx.beginPath(); ctx.arc(sx(D.warn[q][0]), sy(D.warn[q][1]), 9, 0, 2 * Math.PI); ctx.stroke();
    }
    // The shown block's events, ringed.
    ctx.strokeStyle = '#ff00d0'; ctx.lineWidth = 2;
    for (q = 0; q < rings.length && q < 400; q++) {
      var e = rings[q], rr = Math.max(8, (K[e] === 0 ? reachOf[T[e]] : 2) * kk * 1.3);
      ctx.beginPath(); ctx.arc(sx(X[e]), sy(Y[e]), rr, 0, 2 * Math.PI); ctx.stroke();
    }
    labelBoxes = [];
    for (q = 0; q < D.warn.length && q < 200; q++)
      tryLabel(sx(D.warn[q][0]) + 4, sy(D.warn[q][1]), 'line ' + D.warn[q][2], '#e00000');
    labelsFor(0, pos < 0 ? n : pos + 1);
    scaleBar();
    view.setAttribute('data-view', [vx.toFixed(3), vy.toFixed(3), kk.toFixed(6)].join(' '));
  }
  function redraw() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(function () { pending = false; draw(); });
  }

  // ---- The legend: a row a tool, each a layer that can be switched off ----
  var table = document.getElementById('layers');
  function layerRow(swatch, name, what, on, change) {
    var tr = document.createElement('tr'), td = document.createElement('td');
    var box = document.createElement('input');
    box.type = 'checkbox'; box.checked = on;
    box.addEventListener('change', function () { change(box.checked); redraw(); });
    td.appendChild(box); tr.appendChild(td);
    td = document.createElement('td');
    if (swatch) { var sw = document.createElement('span'); sw.className = 'sw'; sw.style.background = swatch; td.appendChild(sw); }
    tr.appendChild(td);
    td = document.createElement('td'); td.textContent = name; td.style.fontWeight = 'bold'; tr.appendChild(td);
    td = document.createElement('td'); td.textContent = what; tr.appendChild(td);
    table.appendChild(tr);
    return box;
  }
  function plural(v, one, many) { return v + ' ' + (v === 1 ? one : many); }
  tools.forEach(function (t, ti) {
    if (t.t === 0 && t.strokes === 0 && t.nibbled === 0 && t.cuts === 0) return;
    var work = plural(t.strokes, 'stroke', 'strokes');
    if (t.nibbled > 0) work += ', nibbled ' + len(t.nibbled) + ' ' + UNITNAME;
    if (t.cuts > 0) work += ', ' + plural(t.cuts, 'cut', 'cuts');
    var box = layerRow(t.c, t.t ? 'T' + t.t : '-', (t.t ? (t.n || '(no tool comment)') : 'no tool loaded') + ': ' + work,
                       true, function (on) { shown[ti] = on; });
    box.setAttribute('data-t', String(t.t));
  });
  layerRow('#8c8c8c', 'moves', 'rapid moves (dashed)', true, function (on) { layers.rapids = on; });
  layerRow('#404040', 'parks', 'park moves of the tool changes', true, function (on) { layers.parks = on; });
  layerRow('#303030', 'marks', 'tool changes (T), M10/M11 clamp cycles with their shift, M0, G4, M2', true,
           function (on) { layers.marks = on; });
  layerRow(null, 'labels', 'where they collide with nothing', true, function (on) { layers.labels = on; });

  // ---- The listing: only the lines in view are made ----
  var ROW = 16, made = {}, marks = {}, firstMade = 0, lastMade = -1;
  var warnedSet = {};
  for (i = 0; i < WARNED.length; i++) warnedSet[WARNED[i]] = true;
  rowsBox.style.height = (lines.length * ROW) + 'px';
  function makeRow(l) {
    var d = document.createElement('div');
    d.className = 'b' + (warnedSet[l] ? ' w' : '') + (marks[l] ? ' ' + marks[l] : '');
    d.id = 'L' + l;
    d.setAttribute('data-l', String(l));
    d.style.top = ((l - 1) * ROW) + 'px';
    var s = document.createElement('span'); s.className = 'n'; s.textContent = String(l); d.appendChild(s);
    s = document.createElement('span'); s.className = 't'; s.textContent = lines[l - 1]; d.appendChild(s);
    var o = l - 1 < ORIG.lines.length ? ORIG.lines[l - 1] : -1;
    if (o >= 0) { s = document.createElement('span'); s.className = 'op'; s.textContent = ORIG.names[o]; d.appendChild(s); }
    return d;
  }
  function fillRows() {
    var top = listing.scrollTop - rowsBox.offsetTop, h = listing.clientHeight;
    var a = Math.max(1, Math.floor(top / ROW) - 30), b = Math.min(lines.length, Math.ceil((top + h) / ROW) + 30);
    for (var l in made) {
      l = +l;
      if (l < a || l > b) { rowsBox.removeChild(made[l]); delete made[l]; }
    }
    for (var m = a; m <= b; m++) if (!made[m]) { made[m] = makeRow(m); rowsBox.appendChild(made[m]); }
    firstMade = a; lastMade = b;
  }
  listing.addEventListener('scroll', fillRows);
  function setMark(l, cls) {
    if (cls) marks[l] = cls; else delete marks[l];
    var d = made[l];
    if (d) d.className = 'b' + (warnedSet[l] ? ' w' : '') + (cls ? ' ' + cls : '');
  }
  function scrollToLine(l) {
    var top = rowsBox.offsetTop + (l - 1) * ROW - listing.clientHeight / 2;
    listing.scrollTop = Math.max(0, top);
    fillRows();
  }

  // ---- Showing a block ----
  var marked = [];
  function clearMarks() {
    for (var q = 0; q < marked.length; q++) setMark(marked[q], null);
    marked = [];
  }
  function show(l, callLine, centre) {
    clearMarks();
    setMark(l, 'hl'); marked.push(l);
    if (callLine) { setMark(callLine, 'hl2'); marked.push(callLine); }
    scrollToLine(l);
    rings = [];
    for (var e = 0; e < n; e++) if (L[e] === l && (!callLine || C[e] === callLine || C[e] === 0)) rings.push(e);
    if (centre && rings.length) {
      var e0 = rings[0], px = sx(X[e0]), py = sy(Y[e0]);
      if (px < 0 || py < 0 || px > view.clientWidth || py > view.clientHeight) {
        vx = X[e0] - view.clientWidth / 2 / kk; vy = Y[e0] + view.clientHeight / 2 / kk;
      }
    }
    status.textContent = 'line ' + l + (callLine ? ' (run by the call at line ' + callLine + ')' : '') +
        ': ' + rings.length + ' drawn';
    view.setAttribute('data-shown', String(l));
    redraw();
  }
  // The event drawn nearest a point of the canvas, within a few pixels of
  // what it drew: strokes, paths and marks of the layers that are on.
  function pick(px, py) {
    var x = wx(px), y = wy(py), best = -1, bd = Infinity, braw = Infinity;
    var last = pos < 0 ? n : pos + 1;
    for (var e = 0; e < last; e++) {
      var kind = K[e];
      if (kind === 1 || kind === 2 || kind === 11) continue;
      if (kind < 7 && !shown[T[e]]) continue;
      if (kind >= 7 && !layers.marks) continue;
      var raw = Math.hypot(X[e] - x, Y[e] - y) * kk;
      var reachPx = kind === 0 ? reachOf[T[e]] * kk : kind >= 7 ? 6 : tools[T[e]].w * kk / 2;
      var d = Math.max(0, raw - reachPx);
      // Over several, the one whose centre is nearest; the later of equals,
      // as it is drawn over the earlier.
      if (d < bd || (d === bd && raw <= braw)) { bd = d; braw = raw; best = e; }
    }
    return bd <= 6 ? best : -1;
  }

  // ---- Pan and zoom ----
  function zoom(f, cx, cy) {
    var r = view.getBoundingClientRect();
    if (cx === undefined) { cx = r.left + r.width / 2; cy = r.top + r.height / 2; }
    var px = cx - r.left, py = cy - r.top, x = wx(px), y = wy(py);
    var k2 = kk * f;
    if (k2 < 1e-4 || k2 > 2000) return;
    kk = k2; vx = x - px / kk; vy = y + py / kk;
    redraw();
  }
  view.addEventListener('wheel', function (ev) {
    ev.preventDefault();
    zoom(ev.deltaY < 0 ? 1.25 : 0.8, ev.clientX, ev.clientY);
  }, { passive: false });
  var drag = null;
  view.addEventListener('pointerdown', function (ev) {
    if (ev.button !== 0) return;
    drag = { x: ev.clientX, y: ev.clientY, vx: vx, vy: vy, moved: false };
  });
  window.addEventListener('pointermove', function (ev) {
    if (!drag) return;
    var dx = ev.clientX - drag.x, dy = ev.clientY - drag.y;
    if (!drag.moved && Math.abs(dx) + Math.abs(dy) < 4) return;
    drag.moved = true;
    view.classList.add('dragging');
    vx = drag.vx - dx / kk; vy = drag.vy + dy / kk;
    redraw();
  });
  window.addEventListener('pointerup', function (ev) {
    if (!drag) return;
    var d = drag;
    drag = null;
    view.classList.remove('dragging');
    if (d.moved) return;
    var r = view.getBoundingClientRect();
    var e = pick(ev.clientX - r.left, ev.clientY - r.top);
    if (e >= 0) show(L[e], C[e], false);
  });
  window.addEventListener('resize', redraw);

  // ---- The player ----
  function blockEnd(e) {
    while (e + 1 < n && L[e + 1] === L[e] && C[e + 1] === C[e]) e++;
    return e;
  }
  function blockStart(e) {
    while (e > 0 && L[e - 1] === L[e] && C[e - 1] === C[e]) e--;
    return e;
  }
  function clock(s) {
    var m = Math.floor(s / 60), r = s - 60 * m;
    return m > 0 ? m + ':' + (r < 10 ? '0' : '') + r.toFixed(1) : r.toFixed(1) + ' s';
  }
  var total = n ? TM[n - 1] : 0, strokesAll = n ? SC[n - 1] : 0;
  function setPos(p) {
    pos = Math.max(-1, Math.min(p, n - 1));
    if (pos < 0 || n === 0) {
      pos = -1;
      playerText.textContent = 'the whole program: ' + strokesAll + ' strokes, press time ' + clock(total);
      clearMarks(); rings = [];
      view.removeAttribute('data-pos');
      redraw();
      return;
    }
    var s = blockStart(pos), l = L[pos];
    clearMarks();
    setMark(l, 'hl cur'); marked.push(l);
    if (C[pos]) { setMark(C[pos], 'hl2'); marked.push(C[pos]); }
    scrollToLine(l);
    rings = [];
    for (var e = s; e <= pos; e++) if (K[e] !== 1) rings.push(e);
    var kinds = ['stroke', 'rapid move', 'park move', 'nibbled line', 'nibbled arc', 'nibbled arc', 'cut',
                 'tool change', 'clamp cycle', 'stop', 'dwell', 'end'];
    playerText.textContent = 'line ' + l + (C[pos] ? ' (called at line ' + C[pos] + ')' : '') + ': ' +
        (lines[l - 1] || '') + ' | ' + kinds[K[pos]] + ' T' + tools[T[pos]].t + ' | stroke ' + SC[pos] + ' of ' +
        strokesAll + ' | press time ' + clock(TM[pos]) + ' of ' + clock(total);
    view.setAttribute('data-pos', String(pos));
    view.setAttribute('data-line', String(l));
    view.setAttribute('data-time', TM[pos].toFixed(2));
    redraw();
  }
  function step(d) {
    if (n === 0) return;
    if (d > 0) setPos(pos < 0 ? blockEnd(0) : pos + 1 < n ? blockEnd(pos + 1) : pos);
    else if (pos >= 0) { var s = blockStart(pos); setPos(s > 0 ? s - 1 : 0); }
    else setPos(n - 1);
  }
  function toolStep(d) {
    if (n === 0) return;
    var e;
    if (d > 0) {
      for (e = pos + 1; e < n && K[e] !== 7; e++);
      setPos(e < n ? blockEnd(e) : n - 1);
    } else {
      var s = pos < 0 ? n : blockStart(pos);
      for (e = s - 1; e >= 0 && K[e] !== 7; e--);
      setPos(e >= 0 ? blockEnd(e) : (pos < 0 ? -1 : 0));
    }
  }
  var timer = null;
  function play(on) {
    if (timer) { clearInterval(timer); timer = null; }
    document.getElementById('play').textContent = on ? 'pause' : 'play';
    if (!on) return;
    if (pos >= n - 1) setPos(-1);
    var rate = +document.getElementById('speed').value, last = performance.now(), due = 0;
    timer = setInterval(function () {
      var now = performance.now();
      due += (now - last) * rate / 1000; last = now;
      var steps = Math.floor(due);
      due -= steps;
      while (steps-- > 0 && pos < n - 1) step(1);
      if (pos >= n - 1) play(false);
    }, 40);
  }
  function button(id, f) { document.getElementById(id).addEventListener('click', f); }
  button('step', function () { play(false); step(1); });
  button('step-back', function () { play(false); step(-1); });
  button('tool-next', function () { play(false); toolStep(1); });
  button('tool-back', function () { play(false); toolStep(-1); });
  button('play', function () { play(!timer); });
  button('play-start', function () { play(false); setPos(n ? blockEnd(0) : -1); });
  button('play-end', function () { play(false); setPos(-1); });
  document.getElementById('speed').addEventListener('change', function () { if (timer) play(true); });
  document.addEventListener('keydown', function (ev) {
    if (ev.target && (ev.target.tagName === 'SELECT' || ev.target.tagName === 'INPUT')) return;
    var used = true;
    if (ev.key === 'ArrowRight') { play(false); if (ev.shiftKey) toolStep(1); else step(1); }
    else if (ev.key === 'ArrowLeft') { play(false); if (ev.shiftKey) toolStep(-1); else step(-1); }
    else if (ev.key === ' ') play(!timer);
    else if (ev.key === 'Home') { play(false); setPos(n ? blockEnd(0) : -1); }
    else if (ev.key === 'End' || ev.key === 'Escape') { play(false); setPos(-1); }
    else used = false;
    if (used) ev.preventDefault();
  });

  // ---- The rest of the page ----
  listing.addEventListener('click', function (ev) {
    var b = ev.target.closest ? ev.target.closest('.b') : null;
    if (b) show(+b.getAttribute('data-l'), 0, true);
  });
  document.getElementById('warn-list').addEventListener('click', function (ev) {
    var a = ev.target.closest ? ev.target.closest('a[data-l]') : null;
    if (!a) return;
    ev.preventDefault();
    show(+a.getAttribute('data-l'), +(a.getAttribute('data-c') || 0), true);
  });
  button('zoom-in', function () { zoom(1.5); });
  button('zoom-out', function () { zoom(1 / 1.5); });
  button('zoom-fit', function () { fitTo(home); });
  button('zoom-table', function () { fitTo(all); });
  button('show-setup', function () { document.body.classList.toggle('setup-shown'); });
  document.getElementById('setup').addEventListener('click', function () { document.body.classList.remove('setup-shown'); });

  // For tests and for the curious: where an event is drawn, in the page's pixels.
  window.ncplotPage = {
    events: n,
    strokes: strokesAll,
    units: D.units,
    place: function (e) {
      var r = view.getBoundingClientRect();
      return { x: r.left + sx(X[e]), y: r.top + sy(Y[e]), line: L[e], call: C[e], kind: K[e], tool: tools[T[e]].t };
    },
    strokeEvent: function (s) {
      for (var e = 0; e < n; e++) if (K[e] === 0 && SC[e] === s + 1) return e;
      return -1;
    },
    centreOn: function (e, pxPerMm) {
      if (pxPerMm) kk = pxPerMm;
      vx = X[e] - view.clientWidth / 2 / kk; vy = Y[e] + view.clientHeight / 2 / kk;
      draw();
    },
    pos: function () { return pos; },
    reveal: scrollToLine,
    kindAt: function (e) { return K[e]; },
    lineAt: function (e) { return L[e]; },
    timeAt: function (e) { return TM[e]; }
  };
  fillRows();
  setPos(-1);
  fitTo(home);
  requestAnimationFrame(function () { document.body.setAttribute('data-ready', '1'); });
})();
)JS";

}  // namespace drawing
}  // namespace ncplot
