// What the page's tests share: the page served from the built site on a
// port of its own, headless Chromium driven by Playwright, the terminal's
// text, and the processor time of the browser's threads.

import { spawn, execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const top = fileURLToPath(new URL("../..", import.meta.url));
export const site = process.env.BRELTOMI_SITE ?? `${top}build/web/site`;

// The page on 127.0.0.1, on a free port; stop() ends the server.
export async function servePage() {
  const server = spawn(process.execPath, [`${top}web/serve.mjs`, site, "0"],
    { stdio: ["ignore", "pipe", "inherit"] });
  const [line] = await createInterface({ input: server.stdout })[Symbol.asyncIterator]().next()
    .then(({ value }) => [value]);
  return { url: line.trim(), stop: () => server.kill() };
}

// Chromium from PATH (or BRELTOMI_CHROMIUM), kept off the network.
export async function launchBrowser() {
  const executablePath = process.env.BRELTOMI_CHROMIUM ??
    execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).toString().trim();
  return chromium.launch({
    executablePath,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
}

// The terminal's rows as the page shows them, without trailing blanks.
export function terminalRows(page) {
  return page.evaluate(() => [...document.querySelectorAll("#terminal .xterm-rows > div")]
    .map((row) => row.textContent.replace(/\u00a0/g, " ").trimEnd()));
}

// Waits until a row holds `text`; returns the rows then.
export async function waitForRow(page, text, timeout = 60000) {
  await page.waitForFunction((wanted) => [...document.querySelectorAll("#terminal .xterm-rows > div")]
    .some((row) => row.textContent.replace(/\u00a0/g, " ").includes(wanted)), text,
  { timeout, polling: 100 });
  return terminalRows(page);
}

// Lines of a kept file, its CR LF or LF ends taken off.
export function linesOf(text) {
  const lines = text.split(/\r?\n/);
  while (lines.length && lines.at(-1) === "") lines.pop();
  return lines;
}

function descendants(root) {
  const children = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const todo = [root];
  while (todo.length) {
    const pid = todo.pop();
    for (const child of children.get(pid) ?? []) {
      found.push(child);
      todo.push(child);
    }
  }
  return found;
}

// Every thread of the browser's processes (this process's descendants):
// its name, its processor time in clock ticks and its context switches.
export function browserThreads() {
  const threads = [];
  for (const pid of descendants(process.pid)) {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tasks) {
      try {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
        const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const status = readFileSync(`/proc/${pid}/task/${tid}/status`, "utf8");
        const switches = [...status.matchAll(/ctxt_switches:\s+(\d+)/g)]
          .reduce((sum, m) => sum + Number(m[1]), 0);
        threads.push({ pid, tid: Number(tid), name, ticks: Number(fields[11]) + Number(fields[12]),
          switches });
      } catch {
        // gone meanwhile
      }
    }
  }
  return threads;
}

// What each thread did between two looks at browserThreads().
export function threadActivity(before, after) {
  const earlier = new Map(before.map((t) => [t.tid, t]));
  return after.map((t) => {
    const was = earlier.get(t.tid) ?? { ticks: 0, switches: 0 };
    return { ...t, ticks: t.ticks - was.ticks, switches: t.switches - was.switches };
  });
}
