// Figures of the published page in a headless browser. Usage:
//   node bench/web.js ENGINE EXECUTABLE DEMO_PAGE STATIC_PAGE JUMPS_PAGE ANSWERS_PAGE RUNS
// ENGINE is chrome or firefox. Prints JSON: the time to the first text of
// the demo page and of a static page of the same size holding the same text
// (alternating; a first visit in a fresh profile, and a returning reader); the time the jumps story's run
// takes in the page; and the time of each of 1,000 answers in a story that
// never ends, the reading's history growing all along.
"use strict";
const puppeteer = require("../tests/web/node_modules/puppeteer-core");

const [engine, executable, demoPage, staticPage, jumpsPage, answersPage, runsText] = process.argv.slice(2);
const runs = Number(runsText || 11);
const ANSWERS = 1000;

// Notes when the first screen's last line stands in the document, in ms
// from the start of the navigation.
function watchForText() {
  const seen = () => document.body && document.body.textContent.includes("Ti avvicini alla torre");
  new MutationObserver((_, observer) => {
    if (window.__firstText === undefined && seen()) {
      window.__firstText = performance.now();
      observer.disconnect();
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

async function freshPage(browser) {
  const context = await browser.createBrowserContext();
  return { context, page: await context.newPage() };
}

// fresh: a first visit, in a profile of its own; otherwise a returning
// reader's tab, in the browser's profile (the page finds its saved reading).
async function firstText(browser, url, fresh) {
  const { context, page } = fresh ? await freshPage(browser) : { context: null, page: await browser.newPage() };
  await page.evaluateOnNewDocument(watchForText);
  await page.goto(url);
  await page.waitForFunction(() => window.__firstText !== undefined, { timeout: 20000 });
  const ms = await page.evaluate(() => window.__firstText);
  await (context ? context.close() : page.close());
  return ms;
}

const ended = () => !document.getElementById("fine").hidden;

async function jumpsRun(browser, url) {
  const { context, page } = await freshPage(browser);
  await page.goto(url);
  await page.waitForFunction(ended, { timeout: 120000, polling: 100 });
  // "Ricomincia" runs the whole story again: 200000 passes, in turns.
  const ms = await page.evaluate(() => new Promise((resolve) => {
    const end = document.getElementById("fine");
    const started = performance.now();
    const observer = new MutationObserver(() => {
      if (!end.hidden) {
        observer.disconnect();
        resolve(performance.now() - started);
      }
    });
    observer.observe(end, { attributes: true });
    document.getElementById("ricomincia").click();
  }));
  await context.close();
  return ms;
}

// Each answer: a click on the first option, until the page has laid out
// what it shows next (the answer is taken, the text shown and the reading
// saved within the click).
async function answerTimes(browser, url) {
  const { context, page } = await freshPage(browser);
  await page.goto(url);
  await page.waitForFunction(() => !document.getElementById("domanda").hidden, { timeout: 20000 });
  const times = await page.evaluate((count) => {
    const measured = [];
    for (let i = 0; i < count; i++) {
      const started = performance.now();
      document.querySelector("#opzioni button").click();
      void document.body.offsetHeight;
      measured.push(performance.now() - started);
    }
    return measured;
  }, ANSWERS);
  await context.close();
  return times;
}

async function launch() {
  if (engine === "firefox") {
    return puppeteer.launch({ executablePath: executable, headless: true, browser: "firefox", product: "firefox",
                              protocol: "webDriverBiDi" });
  }
  return puppeteer.launch({ executablePath: executable, headless: true, args: ["--no-sandbox", "--disable-gpu"] });
}

async function main() {
  const browser = await launch();
  const demo = [], plain = [], demoAgain = [], plainAgain = [], jumps = [];
  for (let i = 0; i < runs; i++) {
    demo.push(await firstText(browser, "file://" + demoPage, true));
    plain.push(await firstText(browser, "file://" + staticPage, true));
    demoAgain.push(await firstText(browser, "file://" + demoPage, false));
    plainAgain.push(await firstText(browser, "file://" + staticPage, false));
  }
  for (let i = 0; i < Math.min(runs, 5); i++) jumps.push(await jumpsRun(browser, "file://" + jumpsPage));
  const answers = await answerTimes(browser, "file://" + answersPage);
  await browser.close();
  console.log(JSON.stringify({ demo, plain, demoAgain, plainAgain, jumps, answers }));
}

main().catch((e) => { console.error(e); process.exit(1); });
