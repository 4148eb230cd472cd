#!/usr/bin/env bash
# Runs a command in a private mount namespace where a throw-away test certificate authority is
# trusted, leaving the machine's own trust store untouched:
#   with-test-ca.sh COMMAND [ARGS...]
# It makes the CA and a certificate for 127.0.0.1/localhost, copies /etc/ssl/certs with the CA
# added, bind-mounts the copy over /etc/ssl/certs for the command only, and exports
# KORVEL_TEST_CERT / KORVEL_TEST_KEY (the server's) and KORVEL_TEST_UNTRUSTED_CERT / _KEY
# (a certificate from a CA nobody trusts).
set -euo pipefail

if [ -z "${KORVEL_IN_TEST_NAMESPACE:-}" ]; then
    dir="$(mktemp -d)"
    trap 'rm -rf "$dir"' EXIT
    make_ca() {  # name
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Korvel test CA $1" \
            -keyout "$dir/$1-ca.key" -out "$dir/$1-ca.crt" 2>/dev/null
        openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
            -keyout "$dir/$1-server.key" -out "$dir/$1-server.csr" 2>/dev/null
        printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$dir/san.ext"
        openssl x509 -req -in "$dir/$1-server.csr" -CA "$dir/$1-ca.crt" -CAkey "$dir/$1-ca.key" \
            -CAcreateserial -days 2 -extfile "$dir/san.ext" -out "$dir/$1-server.crt" 2>/dev/null
    }
    make_ca trusted
    make_ca untrusted

    mkdir "$dir/certs"
    cp -a /etc/ssl/certs/. "$dir/certs/"
    rm -f "$dir/certs/ca-certificates.crt"
    cat /etc/ssl/certs/ca-certificates.crt "$dir/trusted-ca.crt" >"$dir/certs/ca-certificates.crt"
    cp "$dir/trusted-ca.crt" "$dir/certs/korvel-test-ca.pem"
    openssl rehash "$dir/certs" >/dev/null 2>&1 || true

    export KORVEL_TEST_CERT="$dir/trusted-server.crt" KORVEL_TEST_KEY="$dir/trusted-server.key"
    export KORVEL_TEST_UNTRUSTED_CERT="$dir/untrusted-server.crt" KORVEL_TEST_UNTRUSTED_KEY="$dir/untrusted-server.key"
    export KORVEL_IN_TEST_NAMESPACE=1 KORVEL_TEST_CERTS_DIR="$dir/certs"
    unshare -m "$0" "$@"
    exit $?
fi

mount --bind "$KORVEL_TEST_CERTS_DIR" /etc/ssl/certs
exec "$@"
