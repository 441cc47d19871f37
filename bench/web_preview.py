#!/usr/bin/python3
"""Change-to-picture time of settings --web: a value typed into the dialog,
then the preview (fitted to a 1600 x 900 box, and 1:1) and the plots the page
asks for next, timed from the POST to the last byte.

usage: bench/web_preview.py IMPORTHOST CLIP [ROUNDS]
"""
import http.client
import statistics
import subprocess
import sys
import time

importhost, clip = sys.argv[1], sys.argv[2]
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 20
p = subprocess.Popen([importhost, "settings", clip, "--web"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                     text=True)
url = p.stdout.readline().strip()
base, token = url.split("/?token=")
port = int(base.rsplit(":", 1)[1])
origin = "http://127.0.0.1:%d" % port


def call(method, path, headers=None, body=None):
    c = http.client.HTTPConnection("127.0.0.1", port)
    c.request(method, path, body=body, headers=headers or {})
    r = c.getresponse()
    data = r.read()
    cookie = r.getheader("Set-Cookie")
    c.close()
    return r.status, data, cookie


_, _, cookie = call("GET", "/?token=" + token)
jar = {"Cookie": cookie.split(";")[0]}
post = {**jar, "Origin": origin, "Content-Type": "application/json"}
for label, size in (("fitted 1600x900", "&w=1600&h=900"), ("1:1", "&w=0&h=0")):
    times = []
    for i in range(rounds):
        gamma = "1.%04d" % (1000 + i)
        t0 = time.perf_counter()
        call("POST", "/action", post, '{"id":"enGamma","do":"type","text":"%s"}' % gamma)
        status, png, _ = call("GET", "/preview.png?frame=0&v=%d%s" % (i, size), jar)
        call("GET", "/plots.json?frame=0&v=%d" % i, jar)
        times.append((time.perf_counter() - t0) * 1000)
        assert status == 200
    print("%-16s median %6.1f ms  min %6.1f ms  max %6.1f ms  (%d rounds, %d-byte PNG; aim 100 ms: %.2fx)" % (
        label, statistics.median(times), min(times), max(times), rounds, len(png), statistics.median(times) / 100))
call("POST", "/action", post, '{"id":"cancelButton","do":"press"}')
p.wait()
