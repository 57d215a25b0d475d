// Runs TVJOIN on an emulated C64 (the VICE x64sc core of EmulatorJS, with
// true drive emulation for drives 8 and 9) in headless chromium, and acts
// as its user. target/emu-join prepares the disks and reads the result;
// this script does the part in the browser.
//
//   node join.mjs JOB.json RESULT.json
//
// JOB.json: {cache, zip, workDisk, order, stopAtPrompt, kernal,
//            stopWhileReading, afterwards, image9}
//   cache         the folder scripts/install-emu filled (www/, node_modules/)
//   zip           the disks as the page loads them (an m3u and the images)
//   workDisk      "9_d64" or "9_d81": the blank disk the core makes for drive 9
//   order         the images (1 = the first after the blank) in the order
//                 they go into drive 8, the first at the start
//   kernal        answer N to "FAST DRIVE CODE (Y/N)"
//   afterwards    BASIC commands typed after TVJOIN has ended
//   stopWhileReading  emulated seconds after "READING PART 1" at which
//                 RUN/STOP is pressed, or 0
//   stopAtPrompt  the disk prompt (1 = the first) at which RUN/STOP is
//                 pressed instead of a disk being inserted, or 0
//   image9        where drive 9's image is written at the end
//
// RESULT.json: {screen, phases, frames, outcome, blocked, log, image9Path}
//   screen        what the screen showed, scrolled-off lines included
//   phases        [{name, frames, drive8, drive9}]: emulated frames of each
//                 phase, and of them those in which drive 8 was the input
//                 channel and those in which drive 9 was talked to
//   frames        the frames of the whole run
//   outcome       "done", "failed" or the reason the run stopped
//   log           the page's errors
//   image9Path    drive 9's image in the core's file system
//
// Nothing but the page's own server on 127.0.0.1 is reached: every other
// request is refused and listed in "blocked".
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

const job = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const resultPath = process.argv[3];
const require = createRequire(path.join(job.cache, "node_modules", "index.js"));
const { chromium } = require("playwright-core");

// Host time allowed: for the page to start the emulator, and for one
// emulated second on the slowest machine (CI's 2 cores with other tests).
const START_MS = 180000;
const MS_PER_EMULATED_SECOND = 2000;
const POLL_MS = 50;
// Emulated seconds without a change on the screen after which the run stops.
const STALL_SECONDS = 300;

// A PAL C64 shows 50.125 frames a second (19,656 cycles at 985,248 Hz).
const FRAMES_PER_SECOND = 985248 / 19656;

function findChromium() {
    for (const folder of (process.env.PATH || "").split(path.delimiter)) {
        for (const name of ["chromium", "chromium-browser"]) {
            const file = path.join(folder, name);
            try {
                fs.accessSync(file, fs.constants.X_OK);
                return file;
            } catch (e) {
                // not in this folder
            }
        }
    }
    return null;
}

const PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><title>TVJOIN</title></head>
<body style="margin:0"><div style="width:96px;height:68px"><div id="game"></div></div>
<script>
EJS_player = "#game";
EJS_core = "vice_x64sc";
EJS_pathtodata = "/data/";
EJS_gameUrl = "/disks.zip";
EJS_startOnLoaded = true;
EJS_disableDatabases = true;
EJS_disableLocalStorage = true;
EJS_DEBUG_XX = true;
EJS_defaultOptions = ${JSON.stringify({
    vice_autostart: "disabled",
    vice_drive_true_emulation: "enabled",
    vice_virtual_device_traps: "disabled",
    vice_floppy_multidrive: "enabled",
    vice_work_disk: job.workDisk,
    vice_jiffydos: "disabled",
    vice_drive_sound_emulation: "disabled",
    vice_c64_model: "C64 PAL",
    // What no one looks at or listens to costs the least: the cheap SID
    // engine and colour depth let the emulation run about 5 times as
    // fast as a C64 (the C64's own timing does not change).
    vice_sid_engine: "FastSID",
    vice_sound_sample_rate: "22050",
    vice_gfx_colors: "16bit",
})};
</script>
<script src="/data/loader.js"></script>
</body></html>`;

// EmulatorJS asks its CDN whether a newer version is out when it runs from
// 127.0.0.1; the request is refused like any other, but not reported.
const UPDATE_CHECK = "https://cdn.emulatorjs.org/stable/data/version.json";

const TYPES = { ".js": "text/javascript", ".css": "text/css", ".json": "application/json",
                ".html": "text/html", ".wasm": "application/wasm" };

function serve() {
    const www = path.join(job.cache, "www");
    const server = http.createServer((request, response) => {
        const url = new URL(request.url, "http://127.0.0.1");
        let file = null;
        if (url.pathname === "/") {
            response.writeHead(200, { "content-type": "text/html" });
            response.end(PAGE);
            return;
        }
        if (url.pathname === "/disks.zip") {
            file = job.zip;
        } else if (url.pathname.startsWith("/data/")) {
            file = path.join(www, path.normalize(decodeURIComponent(url.pathname)));
        }
        let found = false;
        try {
            found = file !== null && file.startsWith(www + path.sep) || file === job.zip;
            found = found && fs.statSync(file).isFile();
        } catch (e) {
            found = false;
        }
        if (!found) {
            response.writeHead(404);
            response.end();
            return;
        }
        const type = TYPES[path.extname(file)] || "application/octet-stream";
        response.writeHead(200, { "content-type": type });
        fs.createReadStream(file).pipe(response);
    });
    return new Promise(resolve => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// In the page: finds the C64's RAM in the core's heap, keeps a count of
// the frames by which drive was on the bus, and gives the screen.
function installProbe() {
    const gm = window.EJS_emulator.gameManager;
    const Module = window.EJS_emulator.Module;
    const probe = {
        ram: -1,
        counts: { frames: 0, drive8: 0, drive9: 0 },
        last: gm.getFrameNum(),
    };
    window.tvProbe = probe;

    probe.frame = () => gm.getFrameNum();
    probe.peek = (address) => Module.HEAPU8[probe.ram + address];
    probe.poke = (address, value) => { Module.HEAPU8[probe.ram + address] = value; };

    // The RAM in a snapshot's C64MEM module: after the module's 22-byte
    // header, the processor port's data and direction and the EXROM and
    // GAME lines.
    function snapshotRam() {
        const state = gm.getState();
        const name = [0x43, 0x36, 0x34, 0x4d, 0x45, 0x4d, 0];  // "C64MEM\0"
        for (let i = 0; i + 26 + 65536 <= state.length; i++) {
            let k = 0;
            while (k < name.length && state[i + k] === name[k]) k++;
            if (k === name.length) return state.subarray(i + 26, i + 26 + 65536);
        }
        return null;
    }

    // Every copy of the snapshot's RAM in the heap (with the emulation
    // paused, the live one matches it byte for byte).
    probe.candidates = () => {
        gm.toggleMainLoop(0);
        const ram = snapshotRam();
        const heap = Module.HEAPU8;
        const found = [];
        if (ram) {
            const a = ram[0x0400], b = ram[0x0401], c = ram[0x0402], d = ram[0x0403];
            for (let p = 0; p + 65536 <= heap.length; p++) {
                if (heap[p + 0x0400] !== a || heap[p + 0x0401] !== b || heap[p + 0x0402] !== c ||
                    heap[p + 0x0403] !== d) continue;
                let same = true;
                for (let i = 0; i < 65536; i += 1) {
                    if (heap[p + i] !== ram[i]) { same = false; break; }
                }
                if (same) found.push(p);
            }
        }
        gm.toggleMainLoop(1);
        return found;
    };

    // The copy whose jiffy clock ($A0-$A2) runs is the C64's RAM.
    probe.jiffies = (p) => {
        const heap = Module.HEAPU8;
        return heap[p + 0xa0] * 65536 + heap[p + 0xa1] * 256 + heap[p + 0xa2];
    };

    probe.fastForward = () => {
        gm.setFastForwardRatio(0);
        gm.toggleFastForward(1);
    };

    // Counts frames by the KERNAL's current input ($99) and output ($9A)
    // devices as often as the page gets to run between the core's frames.
    function sample() {
        const now = gm.getFrameNum();
        const frames = now - probe.last;
        if (frames > 0 && probe.ram >= 0) {
            const input = probe.peek(0x99), output = probe.peek(0x9a);
            probe.counts.frames += frames;
            if (output === 9 || input === 9) probe.counts.drive9 += frames;
            else if (input === 8) probe.counts.drive8 += frames;
        }
        probe.last = now;
    }
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { sample(); setTimeout(() => channel.port2.postMessage(0), 0); };
    channel.port2.postMessage(0);

    // The screen: 25 lines of 40 screen codes at $0400, as text.
    // Rows the screen editor links to the row above (bit 7 of the row's
    // entry in the line table at $D9 clear) continue its logical line.
    probe.screen = () => {
        const lines = [];
        for (let row = 0; row < 25; row++) {
            let line = "";
            for (let col = 0; col < 40; col++) {
                const code = probe.peek(0x0400 + row * 40 + col) & 0x7f;
                if (code < 32) line += String.fromCharCode(code + 64);
                else if (code < 64) line += String.fromCharCode(code);
                else if (code === 64) line += "-";
                else if (code < 91) line += String.fromCharCode(code - 64 + 96);
                else line += "?";
            }
            if (row > 0 && (probe.peek(0xd9 + row) & 0x80) === 0) {
                lines[lines.length - 1] += line;
            } else {
                lines.push(line);
            }
        }
        return lines.map(line => line.replace(/ +$/, ""));
    };

    probe.state = () => ({
        frame: gm.getFrameNum(),
        screen: probe.screen(),
        keys: probe.peek(0xc6),
        counts: Object.assign({}, probe.counts),
    });

    // Types into the keyboard buffer ($0277, count at $C6); false while it
    // still holds keys.
    probe.type = (codes) => {
        if (probe.peek(0xc6) !== 0) return false;
        codes.forEach((code, i) => probe.poke(0x0277 + i, code));
        probe.poke(0xc6, codes.length);
        return true;
    };

    probe.insert = (index) => gm.setCurrentDisk(index);

    // The files on the core's file system, to find drive 9's work disk.
    probe.files = () => {
        const out = [];
        const walk = (folder) => {
            for (const name of Module.FS.readdir(folder)) {
                if (name === "." || name === ".." || (folder === "/" && ["proc", "dev", "sys"].includes(name))) continue;
                const file = (folder === "/" ? "" : folder) + "/" + name;
                const stat = Module.FS.stat(file);
                if (Module.FS.isDir(stat.mode)) walk(file);
                else out.push(file);
            }
        };
        walk("/");
        return out;
    };
    probe.read = (file) => Array.from(Module.FS.readFile(file));
}

// The lines the screen showed over the run: when the screen scrolls, the
// lines that left it at the top are kept.
class Transcript {
    constructor() {
        this.gone = [];
        this.shown = [];
    }

    update(screen) {
        const old = this.shown;
        if (old.length) {
            // The scroll that makes the most lines agree (a line being
            // rewritten in place, such as the progress line, may differ).
            let best = 0, bestSame = -1;
            for (let shift = 0; shift < old.length; shift++) {
                let same = 0;
                for (let row = 0; row + shift < old.length && row < screen.length; row++) {
                    if (old[row + shift] === screen[row] && screen[row] !== "") same++;
                }
                if (same > bestSame) {
                    best = shift;
                    bestSame = same;
                }
            }
            const blank = screen.every(line => line === "");
            if (bestSame === 0 || blank) {
                // Cleared: the old screen's lines up to its last text.
                const kept = old.slice();
                while (kept.length && kept[kept.length - 1] === "") kept.pop();
                this.gone.push(...kept);
            } else {
                this.gone.push(...old.slice(0, best));
            }
        }
        this.shown = screen;
    }

    lines() {
        const all = this.gone.concat(this.shown);
        while (all.length && all[all.length - 1] === "") all.pop();
        return all;
    }
}

const PETSCII_RETURN = 13;
const PETSCII_STOP = 3;

function petscii(text) {
    return Array.from(text).map(c => (c === "\r" ? PETSCII_RETURN : c.charCodeAt(0)));
}

async function main() {
    const result = { screen: "", phases: [], frames: 0, outcome: "", blocked: [], image9Path: null,
                     log: [] };
    const chromiumPath = findChromium();
    if (!chromiumPath) {
        result.outcome = "chromium not found on PATH";
        fs.writeFileSync(resultPath, JSON.stringify(result));
        return;
    }
    const server = await serve();
    const origin = `http://127.0.0.1:${server.address().port}`;
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "emu-join-profile."));
    const root = typeof process.getuid === "function" && process.getuid() === 0;
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: chromiumPath,
        headless: true,
        chromiumSandbox: !root,
        args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--autoplay-policy=no-user-gesture-required", "--disable-background-timer-throttling",
               "--disable-renderer-backgrounding"],
    });
    try {
        await context.route("**/*", route => {
            const url = route.request().url();
            if (url.startsWith(origin + "/")) {
                route.continue();
            } else {
                if (url !== UPDATE_CHECK) result.blocked.push(url);
                route.abort();
            }
        });
        const page = context.pages()[0] || await context.newPage();
        page.on("pageerror", e => {
            // (the update check's failure, refused above, is no error)
            if (e.message !== "Failed to fetch") result.log.push("page error: " + e.message);
        });
        await page.goto(origin + "/");
        await page.waitForFunction(() => window.EJS_emulator && window.EJS_emulator.started, null,
                                   { timeout: START_MS });
        await page.evaluate(installProbe);
        await run(page, result);
    } catch (e) {
        result.outcome = result.outcome || ("the emulator stopped: " + e.message.split("\n")[0]);
    } finally {
        await context.close();
        server.close();
        fs.rmSync(profile, { recursive: true, force: true });
    }
    fs.writeFileSync(resultPath, JSON.stringify(result));
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// Waits until `test(state)` holds; throws once `seconds` emulated seconds
// have passed without it (or their host time, should the emulator stall).
async function waitFor(page, seconds, test, what, transcript) {
    const first = await page.evaluate(() => window.tvProbe.frame());
    const started = Date.now();
    for (;;) {
        const state = await page.evaluate(() => window.tvProbe.state());
        if (transcript) transcript.update(state.screen);
        if (test(state)) return state;
        if (state.frame - first > seconds * FRAMES_PER_SECOND ||
            Date.now() - started > seconds * MS_PER_EMULATED_SECOND) {
            throw new Error("no " + what + " within " + seconds + " emulated seconds");
        }
        await sleep(POLL_MS);
    }
}

async function typeText(page, text) {
    const codes = petscii(text);
    for (let i = 0; i < codes.length;) {
        const chunk = codes.slice(i, i + 10);
        if (await page.evaluate(c => window.tvProbe.type(c), chunk)) i += chunk.length;
        else await sleep(POLL_MS);
    }
}

async function findRam(page) {
    // BASIC's start-up screen first: its text makes the RAM's copy easy to tell.
    const started = Date.now();
    for (;;) {
        const frame = await page.evaluate(() => window.tvProbe.frame());
        if (frame > 150) break;
        if (Date.now() - started > START_MS) throw new Error("the C64 does not start");
        await sleep(POLL_MS);
    }
    for (let attempt = 0; attempt < 20; attempt++) {
        const found = await page.evaluate(() => window.tvProbe.candidates());
        const before = await page.evaluate(list => list.map(p => window.tvProbe.jiffies(p)), found);
        await sleep(300);
        const after = await page.evaluate(list => list.map(p => window.tvProbe.jiffies(p)), found);
        const running = found.filter((p, i) => after[i] !== before[i]);
        if (running.length === 1) {
            await page.evaluate(p => { window.tvProbe.ram = p; }, running[0]);
            return;
        }
        await sleep(200);
    }
    throw new Error("cannot find the C64's memory in the emulator");
}

const READY = /^READY\.$/;

async function run(page, result) {
    const transcript = new Transcript();
    const phases = [];
    let mark = null;
    const begin = (name, state) => { mark = { name, state }; };
    const end = (state) => {
        if (!mark) return;
        phases.push({
            name: mark.name,
            frames: state.counts.frames - mark.state.counts.frames,
            drive8: state.counts.drive8 - mark.state.counts.drive8,
            drive9: state.counts.drive9 - mark.state.counts.drive9,
        });
        mark = null;
    };
    const finish = (state, outcome) => {
        transcript.update(state.screen);
        result.screen = transcript.lines().join("\n") + "\n";
        result.phases = phases;
        result.frames = state.counts.frames;
        result.outcome = result.outcome || outcome;
    };

    await findRam(page);
    await page.evaluate(() => window.tvProbe.fastForward());

    let order = job.order.slice();
    await page.evaluate(n => window.tvProbe.insert(n), order.shift());
    let state = await waitFor(page, 30, s => s.screen.some(l => READY.test(l)), "READY.", transcript);

    // LOAD"TVJOIN",8 until BASIC is ready again.
    begin("loading TVJOIN", state);
    await typeText(page, 'LOAD"TVJOIN",8\r');
    const readyCount = s => s.screen.filter(l => READY.test(l)).length;
    state = await waitFor(page, 600, s => s.keys === 0 && s.screen.some(l => /^LOADING/.test(l)) &&
                          readyCount(s) >= 2, "end of LOAD", transcript);
    end(state);
    if (!state.screen.some(l => /^LOADING/.test(l)) || state.screen.some(l => /ERROR/.test(l))) {
        return finish(state, "LOAD failed");
    }

    // RUN, then the user: RETURN at each question, a disk at each prompt.
    await typeText(page, "RUN\r");
    const QUESTION = /^(BASE NAME|SOURCE DRIVE|FAST DRIVE CODE \(Y\/N\)|OUTPUT DRIVE|OUTPUT FILE): /;
    const PRESS = /^PRESS RETURN \(RUN\/STOP GIVES UP\)$/;
    const PART = /^READING PART (\d+) OF (\d+)/;
    const END = /^(DONE: \d+ BYTES, CHECKSUM OK|JOIN FAILED|GIVEN UP)$/;
    let answered = 0, prompts = 0, readings = 0;
    let firstReading = null, stoppedReading = false;
    let lastAnswer = -1;
    let changed = null, lastText = "";
    for (;;) {
        await sleep(POLL_MS);
        state = await page.evaluate(() => window.tvProbe.state());
        transcript.update(state.screen);
        const lines = transcript.lines();
        // TVJOIN redraws its progress every 4 KB; a screen that stays the
        // same for long means the C64 or a drive hangs.
        const text = lines.join("\n");
        if (text !== lastText || state.keys !== 0) {
            changed = { frame: state.frame, time: Date.now() };
            lastText = text;
        } else if (state.frame - changed.frame > STALL_SECONDS * FRAMES_PER_SECOND ||
                   Date.now() - changed.time > STALL_SECONDS * MS_PER_EMULATED_SECOND) {
            end(state);
            return finish(state, "the screen stayed the same for " + STALL_SECONDS + " emulated seconds");
        }
        // A new part being read starts its phase.
        const reading = lines.filter(l => PART.test(l));
        if (reading.length > readings) {
            end(state);
            readings = reading.length;
            const m = PART.exec(reading[reading.length - 1]);
            begin("reading part " + m[1] + " of " + m[2], state);
            if (readings === 1) firstReading = state.frame;
        }
        // RUN/STOP while the first part is being read, with
        // job.stopWhileReading.
        if (job.stopWhileReading && firstReading !== null && !stoppedReading &&
            state.frame - firstReading >= job.stopWhileReading * FRAMES_PER_SECOND) {
            stoppedReading = true;
            await typeText(page, "\x03");
        }
        if (lines.some(l => END.test(l))) {
            end(state);
            break;
        }
        // Questions and prompts, each answered once, when the program
        // has taken the keys before.
        const waiting = [];
        lines.forEach((l, i) => { if (QUESTION.test(l) || PRESS.test(l)) waiting.push(i); });
        if (waiting.length > answered && state.keys === 0) {
            const at = waiting[answered];
            if (at === lastAnswer) continue;
            if (PRESS.test(lines[at])) {
                end(state);
                const before = lines.slice(Math.max(0, at - 2), at).join(" ");
                if (/INSERT PART/.test(before)) {
                    prompts++;
                    if (prompts === job.stopAtPrompt || order.length === 0) {
                        await typeText(page, "\x03");
                        answered++;
                        lastAnswer = at;
                        continue;
                    }
                    await page.evaluate(n => window.tvProbe.insert(n), order.shift());
                    await sleep(POLL_MS);
                }
            }
            // The program's answer is ready; the user takes it (or, with
            // job.kernal, says no to the drive code).
            await sleep(POLL_MS);
            await typeText(page, job.kernal && /^FAST DRIVE CODE/.test(lines[at]) ? "\x14N\r" : "\r");
            answered++;
            lastAnswer = at;
            if (answered > 40) return finish(state, "too many questions");
        }
    }
    const joined = transcript.lines().some(l => /^DONE: \d+ BYTES, CHECKSUM OK$/.test(l));

    // Drive 9's emulation writes a track back to the image when the head
    // leaves it, so the directory's track, where the file was closed or
    // scratched last, is not yet in the image: a block read from track 1
    // (there on both kinds of disk) moves the head.
    state = await waitFor(page, 120, s => s.keys === 0 && READY.test(s.screen.filter(l => l).pop() || ""),
                          "READY. after TVJOIN", transcript);
    // The user's own commands afterwards (job.afterwards), each until the
    // next READY.
    for (const command of job.afterwards || []) {
        const readyNow = transcript.lines().filter(l => READY.test(l)).length;
        await typeText(page, command + "\r");
        state = await waitFor(page, 120, s => s.keys === 0 &&
                              transcript.lines().filter(l => READY.test(l)).length > readyNow,
                              "READY. after " + command, transcript);
    }
    await typeText(page, 'OPEN15,9,15:OPEN2,9,2,"#":PRINT#15,"U1 2 0 1 0":CLOSE2:CLOSE15\r');
    const readyBefore = transcript.lines().filter(l => READY.test(l)).length;
    state = await waitFor(page, 120, s => s.keys === 0 &&
                          transcript.lines().filter(l => READY.test(l)).length > readyBefore,
                          "READY. after reading from drive 9", transcript);
    // Two more seconds for the drive to finish.
    const settle = state.frame + 2 * FRAMES_PER_SECOND;
    state = await waitFor(page, 30, s => s.frame >= settle, "frames", transcript);
    finish(state, joined ? "done" : "failed");

    const kind = job.workDisk.endsWith("d81") ? ".d81" : ".d64";
    const files = await page.evaluate(() => window.tvProbe.files());
    const work = files.filter(f => f.toLowerCase().endsWith(kind) && !f.startsWith("/set/"));
    if (work.length !== 1) {
        result.outcome = "drive 9's disk is not found among " + files.join(" ");
        return;
    }
    const bytes = await page.evaluate(f => window.tvProbe.read(f), work[0]);
    fs.writeFileSync(job.image9, Buffer.from(bytes));
    result.image9Path = work[0];
}

main().catch(e => {
    process.stderr.write("emu-join: " + e.stack + "\n");
    process.exit(1);
});
