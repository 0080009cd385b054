#!/usr/bin/env bash
# Makes the certificates that the tests and the benchmark serve, in the folder given:
#   ca.pem, ca.key         a test certificate authority
#   server.pem, server.key a server certificate that it signed for every host name the fixtures use
#   self.pem, self.key     a self-signed certificate for the same names, which nothing trusts
# Prints nothing on success; on failure prints openssl's output and exits non-zero.
set -euo pipefail
cd "$1"
names="subjectAltName=DNS:dns.resolver.test,DNS:*.resolver.test,DNS:registry.test"
names+=",DNS:*.registry.test,DNS:rdap-bootstrap.arin.net,DNS:localhost,IP:127.0.0.1,IP:::1"
printf '%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$names" >ext.cnf
key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
if ! (openssl req -x509 "${key[@]}" -keyout ca.key -out ca.pem -days 3650 -subj '/CN=Kelvaro Test CA' \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign &&
  openssl req "${key[@]}" -keyout server.key -out server.csr -subj /CN=kelvaro-test &&
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem \
    -days 3650 -extfile ext.cnf &&
  openssl req -x509 "${key[@]}" -keyout self.key -out self.pem -days 3650 \
    -subj /CN=dns.resolver.test -addext "$names") >openssl.log 2>&1; then
  cat openssl.log >&2
  exit 1
fi
