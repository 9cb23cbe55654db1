// Figures of the published page in headless Chromium. Usage:
//   node bench/web.js CHROMIUM DEMO_PAGE STATIC_PAGE JUMPS_PAGE RUNS
// Prints JSON: the time to the first text of the demo page and of a static
// page of the same size holding the same text (each run in a fresh tab,
// alternating), and the time the jumps story's run takes in the page.
"use strict";
const puppeteer = require("../tests/web/node_modules/puppeteer-core");

const [chromium, demoPage, staticPage, jumpsPage, runsText] = process.argv.slice(2);
const runs = Number(runsText || 11);

// Notes when text with a choice prompt first stands in the document, in ms
// from the start of the navigation.
function watchForText() {
  const seen = () => document.body && document.body.textContent.includes("Scelta: ");
  new MutationObserver((_, observer) => {
    if (window.__firstText === undefined && seen()) {
      window.__firstText = performance.now();
      observer.disconnect();
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

async function firstText(browser, url) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(watchForText);
  await page.goto(url);
  await page.waitForFunction(() => window.__firstText !== undefined, { timeout: 20000 });
  const ms = await page.evaluate(() => window.__firstText);
  await page.close();
  return ms;
}

async function jumpsRun(browser, url) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById("avviso").textContent.includes("finita"), { timeout: 60000 });
  // "Ricomincia" runs the whole story again, at once: 200000 passes.
  const ms = await page.evaluate(() => {
    const started = performance.now();
    document.getElementById("ricomincia").click();
    return performance.now() - started;
  });
  await page.close();
  return ms;
}

async function main() {
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: ["--no-sandbox", "--disable-gpu"] });
  const demo = [], plain = [], jumps = [];
  for (let i = 0; i < runs; i++) {
    demo.push(await firstText(browser, "file://" + demoPage));
    plain.push(await firstText(browser, "file://" + staticPage));
  }
  for (let i = 0; i < Math.min(runs, 5); i++) jumps.push(await jumpsRun(browser, "file://" + jumpsPage));
  await browser.close();
  console.log(JSON.stringify({ demo, plain, jumps }));
}

main().catch((e) => { console.error(e); process.exit(1); });
