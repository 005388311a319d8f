// The page in headless Chromium, as a person uses it: the kept transcripts'
// dialogue typed into the terminal, one run after the other without a reload,
// with the screen, E.TXT's bytes and the tunes' tones checked, the processor
// left alone at the prompt and the key wait, and the README's screenshot; a
// resize repainted; a browser without Web Audio.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync, mkdirSync } from "node:fs";
import {
  browserThreads, launchBrowser, linesOf, servePage, terminalRows, threadActivity, top, waitForRow,
} from "./browser.mjs";

const runsDir = `${top}tests/app/runs`;
const runs = readdirSync(runsDir).sort().map((name) => ({
  name,
  entries: readFileSync(`${runsDir}/${name}/keys`, "latin1").split("\n"),
  screen: readFileSync(`${runsDir}/${name}/screen`, "latin1"),
  file: readFileSync(`${runsDir}/${name}/E.TXT`),
}));

let served;
let browser;
before(async () => {
  served = await servePage();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  served?.stop();
});

// Types the entries, each with Enter; the last item is the key for the key wait.
async function typeEntries(page, entries) {
  for (const entry of entries) {
    await page.keyboard.type(entry);
    await page.keyboard.press("Enter");
  }
}

// The rows end with the transcript's lines: its last line (the key wait's)
// stands on the row above the cursor's, the others above it, and nothing is
// below.
function assertScreenEndsWith(rows, transcript) {
  const lines = linesOf(transcript);
  const last = rows.findLastIndex((row) => row.includes("PRESS A KEY TO CONTINUE"));
  assert.ok(last >= 0, rows.join("\n"));
  for (let row = last, line = lines.length - 1; row >= 0 && line >= 0; --row, --line) {
    assert.equal(rows[row], lines[line].trimEnd(), `row ${row}\n${rows.join("\n")}`);
  }
  for (let row = last + 1; row < rows.length; ++row) {
    assert.equal(rows[row], "", `row ${row}\n${rows.join("\n")}`);
  }
}

async function downloadedFile(page) {
  await page.waitForSelector("#download:not([hidden])", { timeout: 10000 });
  const bytes = await page.evaluate(async () => {
    const response = await fetch(document.getElementById("download").href);
    return Array.from(new Uint8Array(await response.arrayBuffer()));
  });
  return Buffer.from(bytes);
}

// The renderer that runs the program: the one with the program's workers.
function pageThreads(threads) {
  const worker = threads.find((t) => t.name === "DedicatedWorker");
  assert.ok(worker, "no worker thread found");
  return threads.filter((t) => t.pid === worker.pid);
}

// What the page's threads do in `ms` while nothing is typed.
async function idleActivity(page, ms) {
  const before = browserThreads();
  await page.waitForTimeout(ms);
  return pageThreads(threadActivity(before, browserThreads()));
}

function assertIdle(activity, where) {
  const report = activity.filter((t) => t.ticks || t.switches)
    .map((t) => `${t.name}: ${t.ticks} ticks, ${t.switches} switches`).join("\n");
  const workers = activity.filter((t) => t.name === "DedicatedWorker");
  assert.equal(workers.length, 3, report);
  // The program's threads sleep on Atomics.wait: no processor, no wake-ups.
  for (const t of workers) {
    assert.ok(t.ticks === 0 && t.switches <= 2, `${where}: a worker woke\n${report}`);
  }
  // The worklet is not running (it would wake about a hundred times a
  // second), and the page's thread only answers the browser's own
  // housekeeping (a timer or an animation loop would wake it tens of times a
  // second).
  for (const t of activity.filter((a) => a.name === "Realtime AudioW")) {
    assert.ok(t.ticks === 0 && t.switches <= 10, `${where}: the worklet runs\n${report}`);
  }
  const main = activity.find((t) => t.name === "chromium");
  assert.ok(main.ticks <= 3 && main.switches <= 60, `${where}: the page's thread is busy\n${report}`);
}

// Runs of sound and silence in 16-bit samples, as the Linux sound tests
// split them: a dip shorter than 8 samples between two sounds joins them.
function sampleRuns(samples, threshold = 1500) {
  const runs = [];
  for (let i = 0; i < samples.length; ++i) {
    const sounding = Math.abs(samples[i]) > threshold;
    if (!runs.length || runs.at(-1).sounding !== sounding) {
      if (sounding && runs.length >= 2 && runs.at(-1).length < 8) {
        runs.pop();
      } else {
        runs.push({ sounding, first: i, length: 0 });
      }
    }
    runs.at(-1).length = i + 1 - runs.at(-1).first;
  }
  return runs;
}

// Whole half periods between the first and the last sign change.
function squareWaveHz(samples, first, length, rate) {
  let firstChange = 0;
  let lastChange = 0;
  let changes = 0;
  for (let i = first + 1; i < first + length; ++i) {
    if ((samples[i] > 0) !== (samples[i - 1] > 0)) {
      if (changes === 0) firstChange = i;
      lastChange = i;
      ++changes;
    }
  }
  return changes < 2 ? 0 : ((changes - 1) / 2) * rate / (lastChange - firstChange);
}

// The three tunes' entries as the interpreter queues them, from the unit
// suites' build of the same code.
function tuneEntries() {
  const program = process.env.BRELTOMI_TUNE_ENTRIES ?? `${top}build/web/tests/tune_entries.js`;
  return execFileSync(process.execPath, ["--no-experimental-fetch", program]).toString()
    .trim().split("\n").map((line) => line.split(" ").map(Number))
    .map(([ticks, divisor]) => ({ ticks, divisor }));
}

describe("the page", { timeout: 300000 }, () => {
  test("runs the kept transcripts one after the other, with their screens, files and tunes",
    async () => {
      const page = await browser.newPage({ viewport: { width: 1000, height: 760 } });
      page.on("pageerror", (error) => assert.fail(error.message));
      await page.goto(`${served.url}?record`);
      // Typing needs no click: the terminal has the focus.
      await waitForRow(page, " 1,1? ");
      assert.ok(await page.evaluate(() => document.activeElement.closest("#terminal") !== null));
      // Past the start-up (the audio thread opens its stream once), as the
      // Linux sound tests measure the prompt.
      await page.waitForTimeout(500);
      assertIdle(await idleActivity(page, 3000), "at the prompt");

      for (const [index, run] of runs.entries()) {
        if (index > 0) {
          await page.keyboard.press("Enter");  // a new run, the same page
          await waitForRow(page, " 1,1? ");
        }
        await typeEntries(page, run.entries.slice(0, -1));
        const rows = await waitForRow(page, "PRESS A KEY TO CONTINUE");
        assertScreenEndsWith(rows, run.screen);
        if (index === 0) {
          // The README's picture.
          mkdirSync(`${top}build/web`, { recursive: true });
          await page.screenshot({ path: `${top}build/web/page.png` });
          // The last tone ends about a second after the chart, and the
          // page suspends the sound half a second after that.
          await page.waitForTimeout(3000);
          assertIdle(await idleActivity(page, 3000), "at the key wait");
        }
        await page.keyboard.type(run.entries.at(-1));
        await page.waitForFunction(() => document.getElementById("status").textContent
          .includes("exit status 0"), null, { timeout: 10000 });
        assert.deepEqual(await downloadedFile(page), run.file, run.name);
        if (index === 0) await checkTunes(page);
      }
      await page.close();
    });

  test("repaints the screen for a new terminal size", async () => {
    const page = await browser.newPage();
    await page.goto(served.url);
    await waitForRow(page, " 1,1? ");
    await typeEntries(page, ["2", "1"]);
    await page.keyboard.type("0");
    await page.evaluate(() => {
      const box = document.getElementById("terminal");
      box.style.width = `${box.offsetWidth * 1.25}px`;
      box.style.height = `${box.offsetHeight * 1.25}px`;
    });
    await page.waitForFunction(() => document.querySelectorAll("#terminal .xterm-rows > div")
      .length > 25, null, { timeout: 5000 });
    // The program paints what it has printed, and the entry being typed, on
    // the larger window; the entry goes on where it was.
    const wanted = ["Input 3x3 matrix row by row", " 1,1? 2 1,2? 1 1,3? 0"];
    await page.waitForFunction((rows) => {
      const shown = [...document.querySelectorAll("#terminal .xterm-rows > div")]
        .map((row) => row.textContent.replace(/\u00a0/g, " ").trimEnd());
      return shown[0] === rows[0] && shown[1] === rows[1];
    }, wanted, { timeout: 5000 });
    const rows = await terminalRows(page);
    assert.deepEqual(rows.slice(2), Array(rows.length - 2).fill(""));
    await page.keyboard.press("Enter");
    await waitForRow(page, " 2,1? ");
    await page.close();
  });

  test("runs without Web Audio, silently", async () => {
    const page = await browser.newPage();
    await page.addInitScript(() => {
      delete window.AudioContext;
    });
    page.on("pageerror", (error) => assert.fail(error.message));
    await page.goto(served.url);
    await waitForRow(page, " 1,1? ");
    const run = runs[0];
    await typeEntries(page, run.entries.slice(0, -1));
    assertScreenEndsWith(await waitForRow(page, "PRESS A KEY TO CONTINUE"), run.screen);
    await page.keyboard.type(run.entries.at(-1));
    assert.deepEqual(await downloadedFile(page), run.file);
    await page.close();
  });

});

// The 27 tones of the three tunes, each at its pitch for its ticks, in what
// the worklet sent to the loudspeaker.
async function checkTunes(page) {
  const entries = tuneEntries();
  assert.equal(entries.length, 54);  // 26 + 20 + 8
  const { rate, samples: encoded } = await page.evaluate(() => window.breltomiRecording());
  const bytes = Buffer.from(encoded, "base64");
  const samples = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
  const runs = sampleRuns(samples);
  assert.ok(runs.length && !runs[0].sounding);
  runs.shift();  // the silence before the first tune
  const samplesPerTick = rate * 2048 / 1193180;
  // The key ends the run at once after the last tune: every entry is whole.
  assert.ok(runs.length >= entries.length, `${runs.length} runs`);
  let tones = 0;
  for (const [i, { ticks, divisor }] of entries.entries()) {
    const heard = runs[i];
    assert.equal(heard.sounding, divisor !== 18, `entry ${i}`);
    if (i + 1 < entries.length) {
      assert.ok(Math.abs(heard.length - ticks * samplesPerTick) <= 2,
        `entry ${i}: ${heard.length} samples for ${ticks} ticks`);
    }
    if (heard.sounding) {
      ++tones;
      const hz = squareWaveHz(samples, heard.first, heard.length, rate);
      assert.ok(Math.abs(hz - 1193180 / divisor) <= 2, `entry ${i}: ${hz} Hz`);
    }
  }
  assert.equal(tones, 27);
}
