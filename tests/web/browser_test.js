// The published demo in headless Chromium, opened from file://: the first
// screen, answers by keyboard and by button, a pause and a cleared screen,
// progress kept across a reload, bookmarks saved, exported, imported and
// moved to and from the terminal's segnalibro, starting again, and no
// request of any kind. On a failure it saves a screenshot.
// Usage: node browser_test.js CHROMIUM BUILD_DIR
"use strict";
const assert = require("assert");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync } = require("child_process");
const puppeteer = require("puppeteer-core");

const chromium = process.argv[2];
const buildDir = path.resolve(process.argv[3]);
const bin = path.join(buildDir, "bin");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "pagina-"));
const pagePath = path.join(work, "storia.html");
const downloads = path.join(work, "scaricati");
fs.mkdirSync(downloads);

execFileSync(path.join(bin, "pubblica"), ["-o", pagePath, "--titolo", "La torre"], { cwd: path.join(buildDir, "demo", "dat") });

// The story in a terminal: a copy of the demo where segnalibro and narratore run.
function terminalStory() {
  const dir = path.join(work, "terminale");
  fs.cpSync(path.join(buildDir, "demo", "dat"), dir, { recursive: true });
  return dir;
}

async function main() {
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: path.join(work, "profilo"),
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
  });
  const page = await browser.newPage();
  const requests = [];
  page.on("request", (r) => requests.push(r.url()));
  const pageErrors = [];
  page.on("pageerror", (e) => pageErrors.push(String(e)));
  const cdp = await page.target().createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });

  const text = () => page.$eval("#testo", (e) => e.textContent);
  const waitForText = (part) =>
    page.waitForFunction((p) => document.getElementById("testo").textContent.includes(p), { timeout: 10000 }, part);
  const focused = () => page.evaluate(() => document.activeElement && document.activeElement.id);
  const step = async (what, body) => {
    try {
      await body();
      console.log("ok   " + what);
    } catch (e) {
      const shot = path.join(buildDir, "browser-test-failure.png");
      await page.screenshot({ path: shot, fullPage: true }).catch(() => {});
      throw new Error(what + ": " + e.message + "\nscreenshot: " + shot + "\ntext shown:\n" + (await text().catch(() => "")));
    }
  };

  try {
    await step("the first screen is the banner and paragraph 1", async () => {
      await page.goto("file://" + pagePath);
      await waitForText("Scelta: ");
      const shown = await text();
      assert.ok(shown.startsWith("Created with Talewise ver. .0001\nLA TORRE DEL GUARDIANO\n"), shown);
      assert.ok(shown.includes("(coraggio 3, oro 3, ferite 0)"));
      assert.strictEqual(await page.title(), "La torre");
      assert.strictEqual(await focused(), "campo");
      assert.strictEqual(await page.$$eval("#opzioni button", (b) => b.length), 3);
    });

    await step("a wrong answer asks again; a number and Enter answers", async () => {
      await page.keyboard.type("7");
      await page.keyboard.press("Enter");
      assert.ok((await text()).endsWith("\nScelta: 7\n\nScelta: "), await text());
      await page.keyboard.type("3");
      await page.keyboard.press("Enter");
      await waitForText("Ai piedi della torre ti aspetta Bruno il guardiano");
      assert.strictEqual(await focused(), "campo");
    });

    await step("an option button answers", async () => {
      await page.click("#opzioni button:nth-child(3)");
      await waitForText("Sei di nuovo alla soglia.");
    });

    await step("a pause goes on with Enter and the screen is cleared", async () => {
      await page.click("#opzioni button:nth-child(2)");  // the village
      await waitForText("Il villaggio si sveglia.");
      await page.keyboard.type("2");  // the inn: courage grows, then a dream with a pause
      await page.keyboard.press("Enter");
      await waitForText("...(press enter)");
      assert.strictEqual(await focused(), "continua");
      await page.keyboard.press("Enter");
      await waitForText("Terza volta alla soglia");
      const shown = await text();
      assert.ok(shown.startsWith("\nTi svegli di soprassalto"), shown);  // cleared before it
      assert.ok(shown.includes("(coraggio 4, oro 3, ferite 0)"), shown);
    });

    await step("a reload resumes in the same paragraph with the same values", async () => {
      await page.reload();
      await waitForText("Scelta: ");
      const shown = await text();
      assert.ok(shown.startsWith("Created with Talewise ver. .0001\n"), shown);
      assert.ok(shown.includes("Conosci ormai ogni sasso di questa soglia."), shown);  // a fourth visit
      assert.ok(shown.includes("(coraggio 4, oro 3, ferite 0)"), shown);
    });

    let exported = "";
    await step("a bookmark is saved and exported to a file", async () => {
      await page.click("#segnalibri summary");
      await page.type("#nome-segnalibro", "coraggio");
      await page.keyboard.press("Enter");
      await page.waitForSelector("button[aria-label='Esporta coraggio']");
      await page.click("button[aria-label='Esporta coraggio']");
      const file = path.join(downloads, "coraggio.segnalibro");
      for (let i = 0; i < 100 && !fs.existsSync(file); i++) await new Promise((r) => setTimeout(r, 50));
      exported = fs.readFileSync(file, "utf8");
      assert.ok(exported.startsWith("segnalibro talewise 1\n"), exported);
    });

    await step("the terminal loads the browser's bookmark", async () => {
      const dir = terminalStory();
      fs.mkdirSync(path.join(dir, "segnalibri"), { recursive: true });
      fs.writeFileSync(path.join(dir, "segnalibri", "dal-browser.segnalibro"), exported);
      execFileSync(path.join(bin, "segnalibro"), ["carica", "dal-browser"], { cwd: dir });
      const shown = execFileSync(path.join(bin, "narratore"), [], { cwd: dir, input: "" }).toString();
      assert.ok(shown.includes("(coraggio 4, oro 3, ferite 0)"), shown);
      // And back: the terminal's reading as a bookmark for the browser.
      execFileSync(path.join(bin, "segnalibro"), ["salva", "dal-terminale"], { cwd: dir });
    });

    await step("Ricomincia restores the story as published", async () => {
      await page.click("#ricomincia");
      await waitForText("Scelta: ");
      const shown = await text();
      assert.ok(shown.includes("LA TORRE DEL GUARDIANO"), shown);
      assert.ok(shown.includes("(coraggio 3, oro 3, ferite 0)"), shown);
      await page.reload();
      await waitForText("Scelta: ");
      assert.ok((await text()).includes("Sei di nuovo alla soglia."));  // the restart is what is kept
    });

    await step("a bookmark file from the terminal is imported", async () => {
      await page.click("#segnalibri summary").catch(() => {});
      const input = await page.$("#importa");
      await input.uploadFile(path.join(work, "terminale", "segnalibri", "dal-terminale.segnalibro"));
      await page.waitForFunction(() => document.getElementById("avviso").textContent.includes("dal-terminale"));
      await waitForText("(coraggio 4, oro 3, ferite 0)");
      assert.ok(await page.$("button[aria-label='Carica dal-terminale']"));
    });

    await step("a damaged bookmark is refused and nothing changes", async () => {
      const damaged = path.join(work, "rotto.segnalibro");
      fs.writeFileSync(damaged, exported.replace("ripresa", "ripresaX"));
      const before = await text();
      await (await page.$("#importa")).uploadFile(damaged);
      await page.waitForFunction(() => document.getElementById("avviso").textContent.startsWith("Impossibile caricare rotto"));
      assert.strictEqual(await text(), before);
    });

    await step("without storage the page says so once and plays on", async () => {
      const closed = await browser.newPage();
      await closed.evaluateOnNewDocument(() => {
        Storage.prototype.setItem = () => { throw new DOMException("pieno", "QuotaExceededError"); };
      });
      closed.on("request", (r) => requests.push(r.url()));
      await closed.goto("file://" + pagePath);
      await closed.waitForFunction(() => document.getElementById("testo").textContent.includes("Scelta: "));
      assert.strictEqual(await closed.$eval("#avviso", (e) => e.textContent),
                         "Questo browser non lascia salvare: la lettura va avanti, ma non sarà ricordata.");
      await closed.keyboard.type("3");
      await closed.keyboard.press("Enter");
      await closed.waitForFunction(() => document.getElementById("testo").textContent.includes("Ai piedi della torre"));
      assert.strictEqual(await closed.$eval("#avviso", (e) => e.textContent), "");
      await closed.close();
    });

    await step("the page made no request and raised no error", async () => {
      const others = requests.filter((url) => url !== "file://" + pagePath);
      assert.deepStrictEqual(others, []);
      assert.deepStrictEqual(pageErrors, []);
    });
  } finally {
    await browser.close();
  }
}

main().then(
  () => console.log("the published demo plays in Chromium"),
  (e) => { console.error(e.message || e); process.exit(1); });
