// The published page in a real browser engine, opened from file://, as
// readers use it: the demo at a desktop size and on a phone, answers by
// keyboard and by option buttons with their texts, a hint for a wrong
// answer, a pause, undo (the button and Ctrl+Z), a reload that resumes
// exactly, bookmarks to and from the terminal's segnalibro, a restart that
// can be undone, the ending kept in view, reader settings, a story that
// loops with no prompt (the page stays responsive and the loop can be
// stopped), a browser that cannot store anything, a second tab, and
// axe-core at a choice, a pause, the end and with the panels open. No
// request of any kind. On a failure it saves a screenshot.
// Usage: node browser_test.js chrome|firefox EXECUTABLE BUILD_DIR
"use strict";
const assert = require("assert");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync } = require("child_process");
const puppeteer = require("puppeteer-core");

const [engine, executable, buildDirArgument] = process.argv.slice(2);
const buildDir = path.resolve(buildDirArgument);
const bin = path.join(buildDir, "bin");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "pagina-" + engine + "-"));
const downloads = path.join(work, "scaricati");
fs.mkdirSync(downloads);
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// Publishes a story: the demo, or paragraphs given as texts with the demo's
// characters and names.
function publish(name, title, paragraphs) {
  const dir = path.join(work, name);
  if (paragraphs) {
    fs.mkdirSync(dir);
    for (const file of ["chars.dat", "para.dat"]) fs.copyFileSync(path.join(buildDir, "demo", "dat", file), path.join(dir, file));
    const names = paragraphs.map((text, i) => {
      const file = String(i + 1).padStart(2, "0") + ".txt";
      fs.writeFileSync(path.join(dir, file), text);
      return file;
    });
    execFileSync(path.join(bin, "componi"), [], { cwd: dir, input: names.join("\n") + "\n" });
  } else {
    fs.cpSync(path.join(buildDir, "demo", "dat"), dir, { recursive: true });
  }
  const page = path.join(work, name + ".html");
  execFileSync(path.join(bin, "pubblica"), ["-o", page, "--titolo", title], { cwd: dir, stdio: "ignore" });
  return { dir, url: "file://" + page };
}

const demo = publish("demo", "La torre");
const loop = publish("giro", "Il giro", ["Giro.^j001"]);
// A paragraph with no text before its choice: the core writes only its prompt.
const bare = publish("spoglia", "Solo scelte", ["Inizio.\n1) Avanti\n^s1002", "^s1001"]);

async function launch() {
  const common = { executablePath: executable, headless: true, userDataDir: path.join(work, "profilo-" + engine) };
  if (engine === "firefox") {
    return puppeteer.launch({
      ...common,
      browser: "firefox",
      product: "firefox",  // the name puppeteer-core 22 reads
      protocol: "webDriverBiDi",
      extraPrefsFirefox: {
        "browser.download.dir": downloads,
        "browser.download.folderList": 2,
        "browser.download.useDownloadDir": true,
        "browser.helperApps.neverAsk.saveToDisk": "text/plain",
        "browser.download.always_ask_before_handling_new_types": false,
      },
    });
  }
  return puppeteer.launch({ ...common, args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"] });
}

async function main() {
  const browser = await launch();
  const requests = [];
  const pageErrors = [];
  const watch = (page) => {
    page.on("request", (r) => requests.push(r.url()));
    page.on("pageerror", (e) => pageErrors.push(String(e)));
  };
  const page = await browser.newPage();
  watch(page);
  if (engine === "chrome") {
    const cdp = await page.target().createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  }
  await page.setViewport({ width: 1280, height: 800 });

  const log = (p = page) => p.$eval("#registro", (e) => e.textContent);
  const waitForText = (part, p = page) =>
    p.waitForFunction((t) => document.getElementById("registro").textContent.includes(t), { timeout: 20000 }, part);
  const waitForState = (selector, p = page) =>
    p.waitForFunction((s) => { const e = document.querySelector(s); return e && !e.hidden; }, { timeout: 20000 }, selector);
  const focused = (p = page) => p.evaluate(() => document.activeElement && document.activeElement.id);
  const notice = (p = page) => p.$eval("#avviso", (e) => e.textContent);
  // Where the newest entry of the log starts, and the window's height.
  const newestEntry = (p = page) => p.evaluate(() => {
    const last = document.getElementById("registro").lastElementChild;
    return { top: last.getBoundingClientRect().top, height: window.innerHeight };
  });
  const axe = async (where, p = page) => {
    const already = await p.evaluate(() => typeof window.axe === "object");
    if (!already) await p.evaluate(axeSource);
    const found = await p.evaluate(async () => {
      const result = await window.axe.run(document, { resultTypes: ["violations"] });
      return result.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", "));
    });
    assert.deepStrictEqual(found, [], "axe-core at " + where);
  };
  // The lowest contrast of a visible control's border against what is behind
  // it (axe-core does not check borders).
  const lowestBorderContrast = (p = page) => p.evaluate(() => {
    const luminance = (color) => {
      const [r, g, b] = color.match(/[\d.]+/g).slice(0, 3).map((v) => {
        const c = Number(v) / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const behind = (element) => {
      for (let e = element.parentElement; e; e = e.parentElement) {
        const background = getComputedStyle(e).backgroundColor;
        if (!/rgba\(.*, 0\)$/.test(background) && background !== "transparent") return background;
      }
      return "rgb(255, 255, 255)";
    };
    let lowest = { ratio: Infinity };
    for (const control of document.querySelectorAll("button, input:not([type=file]):not([type=checkbox]), select")) {
      if (!control.getClientRects().length) continue;
      const [a, b] = [luminance(getComputedStyle(control).borderTopColor), luminance(behind(control))];
      const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
      if (ratio < lowest.ratio) lowest = { ratio, id: control.id || control.textContent };
    }
    return lowest;
  });
  // Another tab on a published page, once it shows STATE ("#domanda", ...);
  // before is done to the tab before it loads (a viewport, a script).
  const openTab = async (url, state, before) => {
    const tab = await browser.newPage();
    watch(tab);
    if (before) await before(tab);
    await tab.goto(url);
    await waitForState(state, tab);
    return tab;
  };
  const step = async (what, body) => {
    try {
      await body();
      console.log("ok   " + engine + ": " + what);
    } catch (e) {
      const shot = path.join(buildDir, "browser-test-failure-" + engine + ".png");
      await page.screenshot({ path: shot, fullPage: true }).catch(() => {});
      throw new Error(engine + ": " + what + ": " + e.message + "\nscreenshot: " + shot + "\ntext shown:\n" + (await log().catch(() => "")));
    }
  };
  // The number field emptied and focused, as a reader who selects its text.
  const clearField = (p = page) => p.$eval("#campo", (e) => { e.value = ""; e.focus(); });
  const undoKey = async () => {
    await page.keyboard.down("Control");
    await page.keyboard.press("z");
    await page.keyboard.up("Control");
  };

  try {
    await step("the first screen: banner, paragraph 1, options with their texts", async () => {
      await page.goto(demo.url);
      await waitForState("#domanda");
      const shown = await log();
      assert.ok(shown.startsWith("Created with Talewise ver. .0001\nLA TORRE DEL GUARDIANO\n"), shown);
      assert.ok(shown.includes("(coraggio 3, oro 3, ferite 0)"));
      assert.ok(!shown.includes("Scelta:"), "the core's prompt is shown as the controls");
      assert.strictEqual(await page.title(), "La torre");
      assert.strictEqual(await focused(), "campo");
      const options = await page.$$eval("#opzioni button", (b) => b.map((x) => [x.textContent, x.getBoundingClientRect().height]));
      assert.deepStrictEqual(options.map((o) => o[0]), ["1)Entri nel bosco", "2)Vai al villaggio", "3)Ti avvicini alla torre"]);
      assert.ok(options.every((o) => o[1] >= 44), JSON.stringify(options));
      await axe("a choice");
      const contrast = await lowestBorderContrast();
      assert.ok(contrast.ratio >= 3, "light borders: " + JSON.stringify(contrast));
    });

    await step("a wrong answer gets a hint and changes nothing", async () => {
      const before = await log();
      await page.keyboard.type("7");
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => document.getElementById("avviso").textContent.startsWith("Scrivi un numero da 1 a 3"));
      assert.strictEqual(await log(), before);
    });

    await step("a number and Enter answer; the new text starts in view", async () => {
      await clearField();
      await page.keyboard.type("3");
      await page.keyboard.press("Enter");
      await waitForText("Ai piedi della torre ti aspetta Bruno il guardiano");
      assert.strictEqual(await notice(), "");
      assert.strictEqual(await focused(), "campo");
      const entry = await newestEntry();
      assert.ok(entry.top >= 0 && entry.top < entry.height / 2, JSON.stringify(entry));
      assert.ok((await log()).includes("→ 3"), await log());
    });

    await step("an option button answers with its text", async () => {
      await page.click("#opzioni button:nth-child(3)");
      await waitForText("Sei di nuovo alla soglia.");
      assert.ok((await log()).includes("→ 3) Torni alla soglia") || (await log()).includes("→ 3)"), await log());
    });

    await step("a pause is one Continua button, and Enter goes on to a new page", async () => {
      await page.click("#opzioni button:nth-child(2)");  // the village
      await waitForText("Il villaggio si sveglia.");
      assert.strictEqual(await page.evaluate(() => document.activeElement.parentNode.id), "opzioni");
      await page.click("#campo");
      await page.keyboard.type("2");  // the inn: courage grows, then a dream with a pause
      await page.keyboard.press("Enter");
      await waitForState("#pausa");
      assert.ok(!(await log()).includes("(press enter)"), await log());
      assert.strictEqual(await focused(), "continua");
      await axe("a pause");
      await page.keyboard.press("Enter");
      await waitForText("Terza volta alla soglia");
      const newPage = await page.$$eval("#registro .pagina-nuova", (e) => e.length === 1 && e[0].textContent);
      assert.ok(newPage.startsWith("\nTi svegli di soprassalto"), newPage);
      assert.ok(newPage.includes("(coraggio 4, oro 3, ferite 0)"), newPage);
    });

    await step("Indietro and Ctrl+Z go back one answer at a time, exactly", async () => {
      const after = await log();
      await page.click("#indietro");
      await waitForState("#pausa");
      assert.ok(!(await log()).includes("Ti svegli di soprassalto"), await log());
      await undoKey();
      await waitForState("#domanda");
      assert.ok(!(await log()).includes("(press enter)") && !(await log()).includes("sogno"), await log());
      await page.keyboard.type("2");
      await page.keyboard.press("Enter");
      await waitForState("#pausa");
      await page.click("#continua");
      await waitForText("Terza volta alla soglia");
      assert.strictEqual(await log(), after);
    });

    await step("a reload takes the reading up exactly where it was, with its history and undo", async () => {
      const before = await log();
      await page.reload();
      await waitForState("#domanda");
      assert.strictEqual(await log(), before);
      assert.strictEqual(await page.$eval("#indietro", (b) => b.disabled), false);
    });

    let exported = "";
    await step("a bookmark is saved and exported; the panels pass axe-core", async () => {
      await page.click("#apri-segnalibri");
      await page.click("#apri-impostazioni");
      await axe("the panels open");
      await page.type("#nome-segnalibro", "coraggio");
      await page.keyboard.press("Enter");
      await page.waitForSelector("button[aria-label='Esporta coraggio']");
      assert.strictEqual(await notice(), "Salvato il segnalibro coraggio.");
      await page.click("button[aria-label='Esporta coraggio']");
      const file = path.join(downloads, "coraggio.segnalibro");
      for (let i = 0; i < 100 && !fs.existsSync(file); i++) await new Promise((r) => setTimeout(r, 50));
      exported = fs.readFileSync(file, "utf8");
      assert.ok(exported.startsWith("segnalibro talewise 1\n"), exported);
    });

    await step("the terminal loads the browser's bookmark, and saves one back", async () => {
      const dir = demo.dir;
      fs.mkdirSync(path.join(dir, "segnalibri"), { recursive: true });
      fs.writeFileSync(path.join(dir, "segnalibri", "dal-browser.segnalibro"), exported);
      execFileSync(path.join(bin, "segnalibro"), ["carica", "dal-browser"], { cwd: dir });
      const shown = execFileSync(path.join(bin, "narratore"), [], { cwd: dir, input: "" }).toString();
      assert.ok(shown.includes("(coraggio 4, oro 3, ferite 0)"), shown);
      execFileSync(path.join(bin, "segnalibro"), ["salva", "dal-terminale"], { cwd: dir });
    });

    await step("reader settings: size, font, colours and reflow, kept across a reload", async () => {
      await page.select("#grandezza", "1.3");
      await page.select("#carattere", "proporzionale");
      await page.select("#tema", "scuro");
      await page.click("#riflusso");
      await axe("dark colours, proportional font, reflowed");
      const contrast = await lowestBorderContrast();
      assert.ok(contrast.ratio >= 3, "dark borders: " + JSON.stringify(contrast));
      const look = await page.evaluate(() => ({
        size: getComputedStyle(document.getElementById("registro")).fontSize,
        background: getComputedStyle(document.body).backgroundColor,
        paragraphs: document.querySelectorAll("#registro .brano p").length,
      }));
      assert.strictEqual(look.size, "20.8px");
      assert.strictEqual(look.background, "rgb(22, 22, 20)");
      assert.ok(look.paragraphs > 3, JSON.stringify(look));
      await page.reload();
      await waitForState("#domanda");
      assert.strictEqual(await page.$eval("#tema", (s) => s.value), "scuro");
      await page.click("#apri-impostazioni");
      await page.select("#tema", "chiaro");
      await page.click("#riflusso");
      await page.select("#carattere", "monospazio");
      await page.select("#grandezza", "1");
      await page.click("#apri-impostazioni");
    });

    await step("Ricomincia restarts the story, and Indietro brings the reading back", async () => {
      const before = await log();
      await page.click("#ricomincia");
      await waitForState("#domanda");
      assert.ok((await log()).includes("(coraggio 3, oro 3, ferite 0)"), await log());
      assert.ok(!(await log()).includes("Bruno"), await log());
      await page.click("#indietro");
      await waitForText("Terza volta alla soglia");
      assert.strictEqual(await log(), before);
      await page.click("#ricomincia");
      await waitForState("#domanda");
    });

    await step("the ending stays in view, with the restart under it; one more Enter does nothing", async () => {
      for (const option of ["3", "1", "1"]) {
        await clearField();
        await page.keyboard.type(option);
        await page.keyboard.press("Enter");
        await page.waitForFunction(() => !document.getElementById("campo").value || !document.getElementById("fine").hidden);
      }
      await waitForState("#fine");
      assert.strictEqual(await page.$eval("#fine-testo", (e) => e.textContent), "La storia è finita.");
      assert.strictEqual(await focused(), "fine");
      const ending = await page.evaluate(() => {
        const last = document.getElementById("registro").lastElementChild.getBoundingClientRect();
        const restart = document.getElementById("fine-ricomincia").getBoundingClientRect();
        return { top: last.top, restartTop: restart.top, restartBottom: restart.bottom, height: window.innerHeight, y: window.scrollY };
      });
      assert.ok(ending.top >= 0 && ending.top < ending.height, JSON.stringify(ending));
      assert.ok(ending.restartBottom <= ending.height && ending.restartTop > ending.top, JSON.stringify(ending));
      const before = await log();
      await page.keyboard.press("Enter");
      await new Promise((r) => setTimeout(r, 200));
      assert.strictEqual(await log(), before);
      assert.strictEqual(await page.$eval("#fine", (e) => e.hidden), false);
      await axe("the end");
    });

    await step("a bookmark file from the terminal is imported", async () => {
      await page.click("#apri-segnalibri");
      const input = await page.$("#importa");
      await input.uploadFile(path.join(demo.dir, "segnalibri", "dal-terminale.segnalibro"));
      await page.waitForFunction(() => document.getElementById("avviso").textContent.includes("dal-terminale"));
      await waitForText("(coraggio 4, oro 3, ferite 0)");
      assert.ok(await page.$("button[aria-label='Carica dal-terminale']"));
    });

    await step("a damaged bookmark is refused and nothing changes", async () => {
      const damaged = path.join(work, "rotto.segnalibro");
      fs.writeFileSync(damaged, exported.replace("ripresa", "ripresaX"));
      const before = await log();
      await (await page.$("#importa")).uploadFile(damaged);
      await page.waitForFunction(() => document.getElementById("avviso").textContent.startsWith("Impossibile caricare rotto"));
      assert.strictEqual(await log(), before);
    });

    await step("a second tab sees the bookmarks and the reading the first one saves", async () => {
      const second = await openTab(demo.url, "#domanda");
      await page.bringToFront();
      await page.type("#nome-segnalibro", "altra");
      await page.keyboard.press("Enter");
      await page.waitForSelector("button[aria-label='Carica altra']");
      // The reader comes back to the second tab: it has seen the change, by
      // the storage event or on coming back.
      await second.bringToFront();
      await second.waitForSelector("button[aria-label='Carica altra']", { timeout: 20000 });
      await page.bringToFront();
      await page.click("#opzioni button:nth-child(1)");
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));  // saved just after it is shown
      await second.bringToFront();
      await second.waitForSelector("#nota-scheda", { timeout: 20000 });
      await page.bringToFront();
      // Only a reading moved on is news: the tab that acted was not told.
      assert.strictEqual(await page.$("#nota-scheda"), null);
      await second.close();
    });

    await step("on a phone the controls are in view, nothing scrolls sideways, the field does not pop up", async () => {
      const phone = await openTab(demo.url, "#domanda",
                                  (tab) => tab.setViewport({ width: 375, height: 740, isMobile: true, hasTouch: true }));
      const layout = await phone.evaluate(() => ({
        controls: document.getElementById("controlli").getBoundingClientRect().bottom,
        firstOption: document.querySelector("#opzioni button").getBoundingClientRect().top,
        height: window.innerHeight,
        focused: document.activeElement && document.activeElement.id,
      }));
      assert.ok(layout.firstOption < layout.height && layout.controls <= layout.height + 1, JSON.stringify(layout));
      if (engine === "chrome") assert.notStrictEqual(layout.focused, "campo");
      for (const width of [320, 375]) {
        await phone.setViewport({ width, height: 740, isMobile: true, hasTouch: true });
        await phone.click("#apri-segnalibri");
        const wide = await phone.evaluate(() => document.documentElement.scrollWidth);
        assert.ok(wide <= width, width + " px: " + wide);
        await phone.click("#apri-segnalibri");
      }
      await phone.close();
    });

    await step("an answer to a paragraph that only asks is an answer, not a wrong number", async () => {
      const asking = await openTab(bare.url, "#domanda");
      await asking.click("#opzioni button");
      await asking.waitForFunction(() => document.getElementById("registro").textContent.includes("→ 1) Avanti"));
      assert.strictEqual(await notice(asking), "");
      assert.strictEqual(await asking.$eval("#indietro", (b) => b.disabled), false);
      await asking.close();
    });

    await step("a story that loops with no prompt: the page stays responsive and the loop is stopped", async () => {
      const looping = await openTab(loop.url, "#lavoro");
      // While the loop runs, a timer of the page fires about when it should:
      // the page has its turns (a frozen page would never fire it).
      const late = await looping.evaluate(() => new Promise((resolve) => {
        const started = performance.now();
        setTimeout(() => resolve(performance.now() - started - 50), 50);
      }));
      assert.ok(late < 750, "a timer of 50 ms fired " + late.toFixed(0) + " ms late");
      await looping.waitForFunction(() => /\d+\.\d{3} paragrafi senza una scelta/.test(document.getElementById("lavoro-testo").textContent));
      const kept = await looping.$eval("#registro", (e) => e.textContent.length);
      assert.ok(kept < 300000, "text kept: " + kept);
      await looping.click("#ferma");
      await waitForState("#fine", looping);
      assert.ok((await looping.$eval("#fine-testo", (e) => e.textContent)).startsWith("Hai fermato la lettura"));
      await looping.reload();
      await waitForState("#fine", looping);
      assert.ok((await looping.$eval("#fine-testo", (e) => e.textContent)).startsWith("Hai fermato la lettura"));
      await looping.close();
    });

    await step("without storage the page says so once, plays on, and never claims a save", async () => {
      const closed = await openTab(demo.url, "#domanda", (tab) => tab.evaluateOnNewDocument(() => {
        Storage.prototype.setItem = () => { throw new DOMException("pieno", "QuotaExceededError"); };
      }));
      const said = () => closed.$$eval("#note .nota", (n) => n.map((x) => x.textContent));
      assert.strictEqual((await said()).length, 1);
      assert.ok((await said())[0].startsWith("Questo browser non lascia salvare"), (await said())[0]);
      await closed.keyboard.type("3");
      await closed.keyboard.press("Enter");
      await waitForText("Ai piedi della torre", closed);
      assert.strictEqual((await said()).length, 1);
      await closed.click("#apri-segnalibri");
      await closed.type("#nome-segnalibro", "uno");
      await closed.keyboard.press("Enter");
      await closed.waitForFunction(() => document.getElementById("avviso").textContent.includes("non è stato salvato"));
      assert.strictEqual(await closed.$$eval("button[aria-label='Carica uno']", (b) => b.length), 0);
      await closed.close();
    });

    await step("republished with a one-letter fix, the reading and the bookmarks carry over", async () => {
      const options = () => page.$$eval("#opzioni button", (b) => b.map((x) => x.textContent));
      const before = await options();
      const paragraph = fs.readdirSync(demo.dir).find((f) => f.startsWith("03-"));
      const file = path.join(demo.dir, paragraph);
      fs.writeFileSync(file, fs.readFileSync(file, "latin1").replace("villaggio", "Villaggio"), "latin1");
      execFileSync(path.join(bin, "pubblica"), ["-o", demo.url.slice(7), "--titolo", "La torre", "--sovrascrivi"],
                   { cwd: demo.dir, stdio: "ignore" });
      await page.reload();
      await waitForState("#domanda");
      const said = await page.$eval("#nota-versione", (e) => e.textContent);
      assert.ok(said.startsWith("La storia è stata ripubblicata"), said);
      assert.deepStrictEqual(await options(), before);
      assert.ok(!(await log()).includes("LA TORRE DEL GUARDIANO"), await log());
      assert.ok(await page.$("button[aria-label='Carica coraggio']"));
    });

    await step("a saved reading that no longer fits is refused with the reason, and kept", async () => {
      execFileSync(path.join(bin, "segnalibro"), ["salva", "altra-storia"], { cwd: loop.dir });
      const other = fs.readFileSync(path.join(loop.dir, "segnalibri", "altra-storia.segnalibro"), "utf8");
      await page.evaluate((bookmark) => {
        localStorage.setItem("talewise:storia:La torre:lettura", JSON.stringify({ impronta: "di-prima", segnalibro: bookmark }));
      }, other);
      await page.reload();
      await waitForState("#domanda");
      const said = await page.$eval("#nota-versione", (e) => e.textContent);
      assert.ok(said.startsWith("La storia è cambiata e la lettura salvata non si adatta più ("), said);
      assert.ok(await page.evaluate(() => localStorage.getItem("talewise:storia:La torre:lettura-precedente") !== null));
      assert.ok((await log()).includes("(coraggio 3, oro 3, ferite 0)"), await log());
    });

    await step("without WebAssembly, and without JavaScript, the page says why in Italian", async () => {
      const withoutWasm = await openTab(demo.url, "#fine",
                                        (tab) => tab.evaluateOnNewDocument(() => { delete window.WebAssembly; }));
      assert.ok((await withoutWasm.$eval("#fine-testo", (e) => e.textContent)).includes("serve WebAssembly"));
      await withoutWasm.close();
      const noScript = await page.$eval("noscript", (e) => e.textContent);
      assert.ok(noScript.includes("Per leggere questa storia serve JavaScript"), noScript);
    });

    await step("the page made no request and raised no error", async () => {
      const pages = new Set([demo.url, loop.url, bare.url]);
      const others = requests.filter((url) => !pages.has(url) && !url.startsWith("blob:") && !url.startsWith("data:"));
      assert.deepStrictEqual(others, []);
      assert.deepStrictEqual(pageErrors, []);
    });
  } finally {
    await browser.close();
  }
}

main().then(
  () => console.log("the published pages play in " + engine),
  (e) => { console.error(e.message || e); process.exit(1); });
