// Loads the WebAssembly player under node, as the page does: the module is
// given its bytes, and talks through the same C functions.
"use strict";
const fs = require("fs");
const path = require("path");

async function loadPlayer(webDir) {
  const factory = require(path.resolve(webDir, "player.js"));
  const m = await factory({ wasmBinary: fs.readFileSync(path.join(webDir, "player.wasm")) });
  const withBytes = (bytes, f) => {
    const p = m._malloc(bytes.length + 1);
    m.HEAPU8.set(bytes, p);
    m.HEAPU8[p + bytes.length] = 0;
    try { return f(p, bytes.length); } finally { m._free(p); }
  };
  const withText = (text, f) => withBytes(Buffer.from(text, "utf8"), f);
  const cText = (p) => { let e = p; while (m.HEAPU8[e]) e++; return Buffer.from(m.HEAPU8.slice(p, e)).toString("utf8"); };
  return {
    reset: () => m._tw_reset(),
    put: (name, bytes) => withText(name, (n) => withBytes(bytes, (p, size) => m._tw_put_file(n, p, size))),
    clearMarker: (marker) => withText(marker, (p) => m._tw_set_clear_marker(p)),
    start: (codepage, clock) => m._tw_start(codepage, clock),
    type: (bytes) => withBytes(bytes, (p, size) => m._tw_type(p, size)),
    closeInput: () => m._tw_close_input(),
    optionCount: () => m._tw_option_count(),
    takeOutput: () => {
      const p = m._tw_output();
      const out = { bytes: Buffer.from(m.HEAPU8.slice(p, p + m._tw_output_size())), cleared: !!m._tw_output_cleared() };
      m._tw_take_output();
      return out;
    },
    message: () => cText(m._tw_message()),
    file: (name) => withText(name, (n) => { const p = m._tw_file(n); return Buffer.from(m.HEAPU8.slice(p, p + m._tw_file_size(n))); }),
    exportBookmark: (now) => cText(m._tw_export_bookmark(now)),
    importBookmark: (text) => withText(text, (p, size) => m._tw_import_bookmark(p, size)),
    goOn: () => m._tw_go_on(),
    stop: () => m._tw_stop(),
    place: () => Array.from(new Float64Array(m.HEAPU8.buffer, m._tw_place(), 5)),
    takeUp: (codepage, clock, place) => m._tw_take_up(codepage, clock, ...place),
  };
}

module.exports = { loadPlayer, ENDED: 0, CHOICE: 1, PAUSE: 2, NOT_STARTED: 3, TURN: 4 };
