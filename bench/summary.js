// Reads the raw figures that bench/inside.sh left in a folder and prints them as markdown tables:
// hyperfine exports (times-*.json, growth-*.json), a key=value file (figures) with instruction
// counts, peak memory and body sizes, and callgrind_annotate's output for the kelvaro run.
// Usage: node bench/summary.js DATA-FOLDER
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const folder = process.argv[2];
const read = (name) => fs.readFileSync(path.join(folder, name), 'utf8');

// The figures of every command over all rounds of one measurement (files NAME-1.json, NAME-2.json
// ...), in milliseconds.
function medians(name) {
  const runs = {};
  const files = fs.readdirSync(folder).filter((f) => new RegExp(`^${name}-\\d+\\.json$`).test(f));
  if (files.length === 0) throw new Error(`no measurement ${name}`);
  for (const file of files) {
    for (const r of JSON.parse(read(file)).results) {
      const entry = (runs[r.command] ||= { times: [], cpu: 0 });
      entry.times.push(...r.times);
      entry.cpu += (r.user + r.system) * r.times.length;
    }
  }
  const out = {};
  for (const [command, { times, cpu }] of Object.entries(runs)) {
    const sorted = times.map((t) => t * 1000).sort((a, b) => a - b);
    const middle = sorted.length / 2;
    const median = sorted.length % 2 ? sorted[Math.floor(middle)] : (sorted[middle - 1] + sorted[middle]) / 2;
    const mean = sorted.reduce((a, b) => a + b, 0) / sorted.length;
    const stddev = Math.sqrt(sorted.reduce((a, b) => a + (b - mean) ** 2, 0) / Math.max(1, sorted.length - 1));
    out[command] = { median, mean, stddev, min: sorted[0], max: sorted[sorted.length - 1],
                     cpu: (cpu * 1000) / times.length, runs: times.length };
  }
  return out;
}

const figures = {};
for (const line of read('figures').split('\n')) {
  const equals = line.indexOf('=');
  if (equals > 0) figures[line.slice(0, equals)] = Number(line.slice(equals + 1));
}
function figure(key) {
  if (!(key in figures) || Number.isNaN(figures[key])) throw new Error(`missing figure ${key}`);
  return figures[key];
}
function time(table, name) {
  if (!table[name]) throw new Error(`missing time ${name}`);
  return table[name].median;
}

const ms = (v) => `${v.toFixed(1)} ms`;
const ratio = (v) => v.toFixed(2);
const group = (v) => Math.round(v).toLocaleString('en-US');
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
const met = (value, limit) => (value <= limit ? 'met' : 'missed');

const lines = [];
const out = (text = '') => lines.push(text);
// Only the growth table is there when the benchmark ran with BENCH_ONLY=growth.
const whole = fs.readdirSync(folder).some((f) => f.startsWith('times-cafile-'));
if (whole) peerTables();

function peerTables() {
const file = medians('times-cafile');
const system = medians('times-system');

const plainChain = time(file, 'dig-a') + time(file, 'dig-https') + time(file, 'curl-rdap');
const dohChain = time(file, 'kdig-doh-a') + time(file, 'kdig-doh-https') + time(file, 'curl-rdap');
const comparisons = [
  ['Plain DNS, test CA file: a whole run vs `dig` A + `dig` HTTPS + `curl -sL` RDAP',
   ms(time(file, 'kelvaro-plain')), ms(plainChain), time(file, 'kelvaro-plain') / plainChain, 0.25],
  ['DNS over HTTPS, test CA file: a whole run vs `kdig +https` A + HTTPS + `curl -sL` RDAP',
   ms(time(file, 'kelvaro-doh')), ms(dohChain), time(file, 'kelvaro-doh') / dohChain, 0.25],
  ['Plain DNS, system trust store: a whole run vs one `kdig` query over UDP',
   ms(time(system, 'kelvaro-plain')), ms(time(system, 'kdig-plain-a')),
   time(system, 'kelvaro-plain') / time(system, 'kdig-plain-a'), 1],
  ['DNS over HTTPS, system trust store: a whole run vs one `kdig +https` query',
   ms(time(system, 'kelvaro-doh')), ms(time(system, 'kdig-doh-a')),
   time(system, 'kelvaro-doh') / time(system, 'kdig-doh-a'), 1],
  ['Instructions (callgrind): a whole plain-DNS run vs `curl -sL` RDAP alone',
   group(figure('instructions.kelvaro-plain')), group(figure('instructions.curl-rdap')),
   figure('instructions.kelvaro-plain') / figure('instructions.curl-rdap'), 1],
  ['Peak resident memory: a whole plain-DNS run vs `curl -sL` RDAP alone',
   mib(figure('memory.kelvaro-plain')), mib(figure('memory.curl-rdap')),
   figure('memory.kelvaro-plain') / figure('memory.curl-rdap'), 1],
];

out('### Kelvaro against the peer tools');
out();
out('| Measure | Kelvaro | Peer tools | Ratio | Goal | |');
out('|---|---:|---:|---:|---:|---|');
for (const [what, mine, theirs, value, limit] of comparisons) {
  out(`| ${what} | ${mine} | ${theirs} | ${ratio(value)} | ≤ ${limit} | ${met(value, limit)} |`);
}
// For scale: the one RDAP request that every run makes, as curl alone makes it.
out(`| For scale: a whole plain-DNS run vs \`curl -sL\` RDAP alone, test CA file | ` +
    `${ms(time(file, 'kelvaro-plain'))} | ${ms(time(file, 'curl-rdap'))} | ` +
    `${ratio(time(file, 'kelvaro-plain') / time(file, 'curl-rdap'))} | | |`);
out();

// What SSL_CERT_FILE naming the one test CA costs a whole run, against the system trust store,
// with curl's one RDAP request under the same two stores for scale.
const stores = [
  ['Time: a whole plain-DNS run', ms(time(file, 'kelvaro-plain')), ms(time(system, 'kelvaro-plain')),
   time(file, 'kelvaro-plain') / time(system, 'kelvaro-plain'),
   `${ms(time(file, 'curl-rdap'))} / ${ms(time(system, 'curl-rdap'))}`],
  ['Time: a whole DNS-over-HTTPS run', ms(time(file, 'kelvaro-doh')), ms(time(system, 'kelvaro-doh')),
   time(file, 'kelvaro-doh') / time(system, 'kelvaro-doh'),
   `${ms(time(file, 'curl-rdap'))} / ${ms(time(system, 'curl-rdap'))}`],
  ['Peak resident memory: a whole plain-DNS run', mib(figure('memory.kelvaro-plain')),
   mib(figure('memory.kelvaro-plain-system')),
   figure('memory.kelvaro-plain') / figure('memory.kelvaro-plain-system'),
   `${mib(figure('memory.curl-rdap'))} / ${mib(figure('memory.curl-rdap-system'))}`],
];
out('### SSL_CERT_FILE (the test CA alone) against the system trust store');
out();
out('| Measure | SSL_CERT_FILE | System store | Ratio | Goal | | `curl -sL` RDAP alone, file / system |');
out('|---|---:|---:|---:|---:|---|---:|');
for (const [what, withFile, withSystem, value, curl] of stores) {
  out(`| ${what} | ${withFile} | ${withSystem} | ${ratio(value)} | ≤ 1.05 | ${met(value, 1.05)} | ${curl} |`);
}
out();

// The package links the shared libraries as Debian does; KELVARO_STATIC_LIBS links the small ones
// and libstdc++ statically. Interleaved in the same rounds, both with the test CA file.
const linking = medians('times-linking');
out('### Linked against the shared libraries (the package) or statically');
out();
out('| Run | Shared | Static | Static ÷ shared |');
out('|---|---:|---:|---:|');
for (const [what, name] of [['`kelvaro -h` (start-up alone)', 'help'], ['A whole plain-DNS run', 'plain'],
                            ['A whole DNS-over-HTTPS run', 'doh']]) {
  const shared = time(linking, `shared-${name}`);
  const fixed = time(linking, `static-${name}`);
  out(`| ${what} | ${ms(shared)} | ${ms(fixed)} | ${ratio(fixed / shared)} |`);
}
out();

out('### Every timed command (milliseconds)');
out();
out('| Trust store | Command | Median | Mean ± σ | Min | Max | CPU (user + system) | Runs |');
out('|---|---|---:|---:|---:|---:|---:|---:|');
for (const [store, table] of [['test CA file', file], ['test CA file', linking], ['system', system]]) {
  for (const [name, t] of Object.entries(table)) {
    out(`| ${store} | ${name} | ${t.median.toFixed(1)} | ${t.mean.toFixed(1)} ± ${t.stddev.toFixed(1)} | ` +
        `${t.min.toFixed(1)} | ${t.max.toFixed(1)} | ${t.cpu.toFixed(1)} | ${t.runs} |`);
  }
}
out();
}

// Rows: the generated records by size, then the hostile shapes of bench/hostile_rdap.js.
const shapeNames = { events: '10 million `{}` events', entities: '10 million `{}` entities',
                     vcard: '15 million one-digit vCard values',
                     'fn-list': 'a printed vCard value of 7 million texts',
                     'note-list': 'an unprinted vCard value of 7 million texts',
                     'fn-numbers': 'a printed vCard value of 2.3 million numbers 1e-999999999',
                     'fn-deep': '1,500 printed vCard values, each nested 9,000 lists deep',
                     'bad-utf8': 'one skipped text of 30 million bytes that are not UTF-8' };
const rows = Object.keys(figures).filter((k) => k.startsWith('body.')).map((k) => k.slice(5));
const sizes = rows.filter((r) => !(r in shapeNames)).sort((a, b) => Number(a) - Number(b))
  .concat(Object.keys(shapeNames).filter((r) => rows.includes(r)));
if (sizes.length > 0) {
  out('### Growth with the RDAP record size (plain DNS, test CA file)');
  out();
  out('| Record body | Median time | Time added per MiB over the smallest | Peak memory | ' +
      'Peak over the smallest | That over the body |');
  out('|---:|---:|---:|---:|---:|---:|');
  const base = sizes[0];
  const baseTime = time(medians(`growth-${base}`), `kelvaro-${base}`);
  const baseBody = figure(`body.${base}`);
  const basePeak = figure(`memory.growth-${base}`);
  for (const size of sizes) {
    const body = figure(`body.${size}`);
    const t = size in shapeNames ? figure(`seconds.growth-${size}`) * 1000
      : time(medians(`growth-${size}`), `kelvaro-${size}`);
    const peak = figure(`memory.growth-${size}`);
    const extraBody = (body - baseBody) / 1048576;
    const perMib = size === base ? '' : `${((t - baseTime) / extraBody).toFixed(1)} ms`;
    const over = peak - basePeak;
    const share = size === base ? '' : ratio((over * 1024) / body);
    const label = size in shapeNames
      ? `${group(body)} B: ${shapeNames[size]}, ${group(figure(`wire.${size}`))} B gzip` : `${group(body)} B`;
    out(`| ${label} | ${ms(t)} | ${perMib} | ${mib(peak)} | ` +
        `${size === base ? '' : mib(over)} | ${share} |`);
  }
  out();
  out('Goals: the time added per MiB stays about the same from row to row (linear growth), and the ' +
      'peak over the smallest run stays under three times the body (last column < 3).');
  out();
}

if (whole) instructionTable();

function instructionTable() {
const annotate = read('kelvaro-plain.annotate').split('\n');
const top = [];
let inTable = false;
for (const line of annotate) {
  if (/^-+$/.test(line.trim()) && top.length === 0) { inTable = !inTable; continue; }
  if (!inTable && /^\s*[\d,]+ \(/.test(line)) {
    top.push(line.replace(/ \[[^\]]*\/([^/\]]+)\]$/, ' [$1]').replace(/\?\?\?:/, ''));
  }
  if (top.length >= 30) break;
}
out('### Where a whole plain-DNS run spends its instructions (callgrind, inclusive, top 30)');
out();
out('```');
for (const line of top) out(line);
out('```');
}

process.stdout.write(lines.join('\n') + '\n');
