// An RDAP service on port 443 whose record is small on the wire and large once decoded, the way a
// hostile registry could answer. It answers every path directly (no redirect), gzip-encoded when
// the client accepts it.
// Argument: JSON { "cert", "key", "address": "127.0.3.1", "shape": one of the names below }
//   events:      10 million {} events (30 MB decoded)
//   entities:    10 million {} entities (30 MB decoded)
//   vcard:       one entity whose vcardArray holds 15 million one-digit numbers (30 MB decoded)
//   fn-list:     one entity whose fn value, which the report prints, is a list of 7 million
//                texts "a" (28 MB decoded)
//   note-list:   the same list as the value of a note, which the report does not print
//   fn-numbers:  an fn value that is a list of 2.3 million numbers 1e-999999999 (29.9 MB decoded)
//   fn-deep:     1,500 fn values, each the text "a" inside 9,000 nested lists (27 MB decoded)
//   bad-utf8:    a remark whose one text is 30 million bytes that are not UTF-8 (30 MB decoded)
// Prints "ready", then "body <decoded bytes> <gzip bytes>" on standard error.
'use strict';
const fs = require('node:fs');
const http2 = require('node:http2');
const zlib = require('node:zlib');

const options = JSON.parse(process.argv[2]);
const tls = { cert: fs.readFileSync(options.cert), key: fs.readFileSync(options.key), allowHTTP1: true };

const list = (element, count) => `${element},`.repeat(count - 1) + element;
const head = '{"objectClassName":"ip network","handle":"NET-192-0-2-0-1",';
const shapes = {
  events: () => `${head}"events":[${list('{}', 10_000_000)}]}`,
  entities: () => `${head}"entities":[${list('{}', 10_000_000)}]}`,
  vcard: () => `${head}"entities":[{"vcardArray":[${list('1', 15_000_000)}]}]}`,
  'fn-list': () => property('fn', list('"a"', 7_000_000)),
  'note-list': () => property('note', list('"a"', 7_000_000)),
  'fn-numbers': () => property('fn', list('1e-999999999', 2_300_000)),
  'fn-deep': () => properties(list(`["fn",{},"text",${'['.repeat(9000)}"a"${']'.repeat(9000)}]`, 1500)),
  'bad-utf8': () => Buffer.concat([Buffer.from(`${head}"remarks":"`), Buffer.alloc(30_000_000, 0xff),
                                   Buffer.from('"}')]),
};
function property(name, values) {
  return properties(`["${name}",{},"text",[${values}]]`);
}
function properties(list) {
  return `${head}"entities":[{"vcardArray":["vcard",[${list}]]}]}`;
}
if (!shapes[options.shape]) throw new Error(`unknown shape ${options.shape}`);
const plain = Buffer.from(shapes[options.shape]());
const gzipped = zlib.gzipSync(plain, { level: 9 });
process.stderr.write(`body ${plain.length} ${gzipped.length}\n`);

http2.createSecureServer(tls, (req, res) => {
  const gzip = /\bgzip\b/.test(req.headers['accept-encoding'] || '');
  res.writeHead(200, gzip ? { 'content-type': 'application/rdap+json', 'content-encoding': 'gzip' }
                          : { 'content-type': 'application/rdap+json' });
  res.end(gzip ? gzipped : plain);
}).listen(443, options.address, () => process.stdout.write('ready\n'));

process.on('SIGTERM', () => process.exit(0));
