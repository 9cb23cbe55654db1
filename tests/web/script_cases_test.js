// The table of script cases run by the WebAssembly player under node must
// give the same text and the same main.adv and chars.dat, byte for byte, as
// the native player. Usage: node script_cases_test.js DUMP_PROGRAM WEB_DIR
"use strict";
const { execFileSync } = require("child_process");
const { loadPlayer, ENDED, CHOICE, PAUSE, TURN } = require("./player.js");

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
      status = status === TURN ? player.goOn() : player.closeInput();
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
  const check = (what, ok, shown) => {
    if (!ok) {
      failures++;
      console.log("FAIL " + what + ": " + JSON.stringify(shown));
    }
  };
  // The data files of a case with three paragraphs, the paragraphs' texts given.
  const roomy = cases.find((c) => "p3.txt" in c.files && !("p4.txt" in c.files));
  const story = (paragraphs) => {
    player.reset();
    for (const name of ["main.adv", "chars.dat", "para.dat"]) player.put(name, b64(roomy.files[name]));
    paragraphs.forEach((text, i) => player.put("p" + (i + 1) + ".txt", Buffer.from(text, "latin1")));
    player.clearMarker("");
  };

  // A loop with no prompt gives the page back its time every 2,000 entries
  // and ends when the reader stops it.
  story(["Giro.^j001"]);
  let status = player.start(0, 1);
  player.takeOutput();
  check("a loop takes turns", status === TURN && player.goOn() === TURN, status);
  check("each turn writes its entries", player.takeOutput().bytes.toString() === "Giro.".repeat(2000), "");
  player.stop();
  check("a stopped loop has ended", player.goOn() === ENDED && player.type(Buffer.from("1\n")) === ENDED, "");

  // Taken up at a place it waited, with the files as they were then, the
  // reading goes on exactly as it did: the same text, the same files.
  story(["Uno.^s2002003", "Due.^1 Prima.~^wDopo.^s1001", "Tre."]);
  player.start(0, 1);
  player.type(Buffer.from("1\n"));
  player.takeOutput();
  const place = player.place();
  const files = ["main.adv", "chars.dat"].map((name) => [name, player.file(name)]);
  check("the place of a pause", place[3] === PAUSE && place[0] === 2, place);
  player.type(Buffer.from("\n"));
  const firstTime = player.takeOutput().bytes.toString("latin1");
  const filesAfter = ["main.adv", "chars.dat"].map((name) => player.file(name));
  for (const [name, bytes] of files) player.put(name, bytes);
  check("taken up at the pause", player.takeUp(0, 1, place) === PAUSE && player.takeOutput().bytes.length === 0, place);
  check("the same prompt and options", player.type(Buffer.from("\n")) === CHOICE && player.optionCount() === 1, "");
  check("the same text again", player.takeOutput().bytes.toString("latin1") === firstTime, firstTime);
  check("the same files again", ["main.adv", "chars.dat"].every((name, i) => player.file(name).equals(filesAfter[i])), "");
  check("a place that is no place is refused", player.takeUp(0, 1, [9, 0, 1, CHOICE, 1]) === ENDED && player.message() !== "",
        player.message());

  process.exit(failures === 0 && cases.length > 0 ? 0 : 1);
}

main().catch((e) => { console.error(e); process.exit(1); });
