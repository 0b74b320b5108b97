// A picture of the teacher's page during a lesson, for the README: the real class server as a
// teacher starts it (port 8080, every address), eight pupils on tablets, phones and lab computers
// at different points of their drill (answering over HTTP exactly as their pages do), and the
// teacher's page in headless Chromium. It all runs in a network namespace of its own (as root),
// whose one network address, 192.168.1.20 on a virtual cable, stands for the school's network.
//
// Usage (from the top folder, after scripts/web.sh --build-only and npm ci in tests/web):
//   node tools/teacher_screenshot.mjs build/logic-trainer-class build-web/page docs/screenshot-teacher.png
import { spawn, spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { launch, waitUntil } from "../tests/web/browser.mjs";

const [serverPath, pagePath, outputPath] = process.argv.slice(2).map((path) => resolve(path));
if (!outputPath) {
  console.error("usage: teacher_screenshot.mjs SERVER PAGE_FOLDER OUTPUT.png");
  process.exit(2);
}
// The right outputs of the exercises, cell by cell, worked out from their circuits.
const RIGHT = ["0", "0", "1", "1", "0", "1", "0", "1", "0", "0", "1", "1",
               "11", "01", "01", "01", "10", "10", "100", "101", "101", "001", "001", "110"];
const TABLET = "Mozilla/5.0 (iPad; CPU OS 16_6 like Mac OS X) AppleWebKit/605.1.15";
const PHONE = "Mozilla/5.0 (Linux; Android 13; SM-A145F) AppleWebKit/537.36 Mobile Safari/537.36";
const COMPUTER = "logic-trainer";
// Each pupil: a name, a device, and the exercises answered wrong among the first `answered`;
// `finished` ends the run with its results.
const PUPILS = [
  { name: "Маша Иванова", device: TABLET, answered: 14, wrong: [8] },
  { name: "Артём Смирнов", device: COMPUTER, answered: 9, wrong: [8, 9] },
  { name: "Полина Кузнецова", device: PHONE, answered: 24, wrong: [20], finished: true },
  { name: "Даниил Попов", device: COMPUTER, answered: 5, wrong: [] },
  { name: "Софья Васильева", device: TABLET, answered: 19, wrong: [13, 17] },
  { name: "Иван Петров", device: COMPUTER, answered: 0, wrong: [] },
  { name: "Ева Соколова", device: PHONE, answered: 12, wrong: [3, 9] },
  { name: "Михаил Морозов", device: COMPUTER, answered: 21, wrong: [14, 19, 20] },
];

function markForPercent(percent) {
  for (const [lowest, highest, mark] of [[95, 100, 5], [86, 94, 4], [50, 86, 3], [20, 49, 2],
                                         [0.01, 20, 1], [0, 0, 0]]) {
    if (percent >= lowest && percent <= highest) return mark;
  }
  return -1;
}

if (process.env.TEACHER_SCREENSHOT_INSIDE !== "1") {
  const network = "ip link set lo up && ip link add school0 type veth peer name school1 && " +
                  "ip addr add 192.168.1.20/24 dev school0 && ip link set school0 up && " +
                  "ip link set school1 up && exec \"$@\"";
  const inside = spawnSync("unshare", ["--net", "sh", "-c", network, "sh", process.execPath,
                                       fileURLToPath(import.meta.url), serverPath, pagePath,
                                       outputPath],
                           { stdio: "inherit", env: { ...process.env, TEACHER_SCREENSHOT_INSIDE: "1" } });
  process.exit(inside.status ?? 1);
}

const data = mkdtempSync(join(tmpdir(), "teacher-screenshot-"));
const server = spawn(serverPath, ["--data", data, "--page", pagePath],
                     { stdio: ["ignore", "pipe", "inherit"] });
let output = "";
server.stdout.on("data", (chunk) => { output += chunk; });
let browser;
try {
  await waitUntil(() => /^teacher: /m.test(output), 10000);
  const pupilsUrl = output.match(/^pupils: (\S+)/m)[1];
  const teacherUrl = output.match(/^teacher: (\S+)/m)[1];
  const post = async (path, fields, userAgent) => {
    const response = await fetch(new URL(path, pupilsUrl), {
      method: "POST", body: new URLSearchParams(fields), headers: { "User-Agent": userAgent },
    });
    if (response.status !== 200) throw new Error(`${path}: ${response.status} ${await response.text()}`);
    return response.json();
  };
  for (const pupil of PUPILS) {
    const { session } = await post("/class/join", { name: pupil.name }, pupil.device);
    let sequence = 0;
    for (let exercise = 1; exercise <= pupil.answered; ++exercise) {
      const expected = RIGHT[exercise - 1];
      const right = !pupil.wrong.includes(exercise);
      const answer = right ? expected : (expected[0] === "0" ? "1" : "0") + expected.slice(1);
      const seconds = (3 + ((exercise * 7 + pupil.name.length) % 9) + exercise / 4).toFixed(1);
      await post("/class/record", {
        session, sequence: ++sequence, run: 1, kind: "answer", exercise,
        stage: Math.floor((exercise - 1) / 6) + 1, answer, expected, right: right ? 1 : 0, seconds,
        early: 0,
      }, pupil.device);
    }
    if (pupil.finished) {
      const percent = Math.floor(((24 - pupil.wrong.length) * 100) / 24);
      await post("/class/record", { session, sequence: ++sequence, run: 1, kind: "results", percent,
                                    mark: markForPercent(percent) }, pupil.device);
    }
  }
  // A little time on the current exercise, as in a lesson.
  await new Promise((done) => setTimeout(done, 7000));
  browser = await launch({ engine: "chromium" });
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(teacherUrl);
  await page.waitForFunction((count) => document.querySelectorAll("#pupils tbody tr").length === count,
                             { timeout: 10000 }, PUPILS.length);
  await new Promise((done) => setTimeout(done, 1500));
  await page.screenshot({ path: outputPath, fullPage: true });
  console.log(`wrote ${outputPath}`);
} finally {
  await browser?.close();
  server.kill("SIGTERM");
  rmSync(data, { recursive: true, force: true });
}
