// The table of script cases run by the WebAssembly player under node must
// give the same text and the same main.adv and chars.dat, byte for byte, as
// the native player. Usage: node script_cases_test.js DUMP_PROGRAM WEB_DIR
"use strict";
const { execFileSync } = require("child_process");
const { loadPlayer, ENDED } = require("./player.js");

async function main() {
  const [dumpProgram, webDir] = process.argv.slice(2);
  const cases = JSON.parse(execFileSync(dumpProgram, { maxBuffer: 64 << 20 }).toString());
  const player = await loadPlayer(webDir);
  const b64 = (text) => Buffer.from(text, "base64");
  let failures = 0;
  for (const c of cases) {
    player.reset();
    for (const [name, bytes] of Object.entries(c.files)) player.put(name, b64(bytes));
    player.clearMarker("<clear>");
    const chunks = [];
    let status = player.start(0, 1);
    chunks.push(player.takeOutput().bytes);
    // Everything typed is handed over at once, then the input ends, as
    // when standard input is a file.
    if (status !== ENDED) { status = player.type(b64(c.typed)); chunks.push(player.takeOutput().bytes); }
    for (let guard = 0; status !== ENDED && guard < 1000; guard++) {
      status = player.closeInput();
      chunks.push(player.takeOutput().bytes);
    }
    const problems = [];
    if (status !== ENDED) problems.push("the run did not end");
    if (!Buffer.concat(chunks).equals(b64(c.output))) {
      problems.push("text " + JSON.stringify(Buffer.concat(chunks).toString("latin1")) + " instead of " +
                    JSON.stringify(b64(c.output).toString("latin1")));
    }
    if (player.message() !== b64(c.fault).toString("utf8")) problems.push("fault " + JSON.stringify(player.message()));
    if (!player.file("main.adv").equals(b64(c.mainAfter))) problems.push("main.adv differs");
    if (!player.file("chars.dat").equals(b64(c.charsAfter))) problems.push("chars.dat differs");
    if (problems.length) {
      failures++;
      console.log("FAIL " + c.name + ": " + problems.join("; "));
    }
  }
  console.log(`${cases.length - failures} of ${cases.length} script cases agree with the native player`);

  // A story written in cp850 is shown in UTF-8 when the page is told so,
  // and passed through as it is otherwise.
  const first = cases[0];
  for (const [codepage, expected] of [[2, "Perché"], [0, "Perch\x82"]]) {
    player.reset();
    for (const name of ["main.adv", "chars.dat", "para.dat"]) player.put(name, b64(first.files[name]));
    player.put("p1.txt", Buffer.from("Perch\x82", "latin1"));
    player.clearMarker("");
    player.start(codepage, 1);
    const shown = player.takeOutput();
    const text = shown.bytes.toString(codepage === 0 ? "latin1" : "utf8");
    if (!shown.cleared || !text.endsWith(expected)) {
      failures++;
      console.log("FAIL code page " + codepage + ": " + JSON.stringify(text));
    }
  }
  process.exit(failures === 0 && cases.length > 0 ? 0 : 1);
}

main().catch((e) => { console.error(e); process.exit(1); });
