// An RDAP service on port 443 whose record is small on the wire and large once decoded, the way a
// hostile registry could answer. It answers every path directly (no redirect), gzip-encoded when
// the client accepts it.
// Argument: JSON { "cert", "key", "address": "127.0.3.1", "shape": "events" | "entities" | "vcard" }
//   events:   10 million {} events (30 MB decoded)
//   entities: 10 million {} entities (30 MB decoded)
//   vcard:    one entity whose vcardArray holds 15 million one-digit numbers (30 MB decoded)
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
};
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
