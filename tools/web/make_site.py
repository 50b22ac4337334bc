#!/usr/bin/env python3
"""Puts the browser build's site together from what emscripten linked.

    make_site.py --page DIR --recast DIR --sw web/sw.js --icon PNG --out DIR

Only what the page loads goes in: the page, the program (.js, .wasm, .data), the navigation
library's module and its plain wasm build, the manifest, two icons and the service worker.
Every file but index.html, the service worker and the manifest carries its content's hash in
its name (NAME.<12 hex>.EXT) and never changes; each lies beside itself brotli- and
gzip-compressed (FILE.br, FILE.gz) for `fusebox serve`. The service worker precaches the whole
site under a cache named by the build's content.

The folder is written anew beside --out and then put in its place, so a half-written site is
never served.
"""
import argparse
import gzip
import hashlib
import json
import os
import shutil
import subprocess
import sys

from io import BytesIO

from PIL import Image

HASH_DIGITS = 12
# Files that are already compressed gain nothing from a second pass.
PRECOMPRESSED = {'.png'}
# The game's own picture for the icons: the start menu's square around the kid on the turntable
# and the title (docs/turntable.png is 1280 x 720).
ICON_CROP = (320, 30, 960, 670)
ICON_SIZES = (192, 512)
THEME = '#15181c'


def fail(message):
    print(f'make_site: {message}', file=sys.stderr)
    sys.exit(1)


def digest(data):
    return hashlib.sha256(data).hexdigest()[:HASH_DIGITS]


def hashed_name(name, data):
    stem, ext = os.path.splitext(name)
    return f'{stem}.{digest(data)}{ext}'


def icons(source):
    try:
        picture = Image.open(source).convert('RGBA')
    except OSError as e:
        fail(f'cannot read the icon picture {source}: {e}')
    if picture.width < ICON_CROP[2] or picture.height < ICON_CROP[3]:
        fail(f'{source} is {picture.width} x {picture.height}; the icons need at least {ICON_CROP[2]} x {ICON_CROP[3]}')
    square = picture.crop(ICON_CROP)
    out = {}
    for size in ICON_SIZES:
        buf = BytesIO()
        # 256 colours: the picture is flat shades and a few gradients, and an icon is small.
        icon = square.convert('RGB').resize((size, size), Image.LANCZOS).quantize(256, dither=Image.Dither.NONE)
        icon.save(buf, format='PNG', optimize=True)
        out[size] = buf.getvalue()
    return out


def compress(path):
    data = open(path, 'rb').read()
    with open(path + '.gz', 'wb') as f:
        # mtime 0: the same input gives the same bytes.
        f.write(gzip.compress(data, compresslevel=9, mtime=0))
    r = subprocess.run(['brotli', '--quality=11', '--force', '--output=' + path + '.br', path],
                       capture_output=True, text=True)
    if r.returncode != 0:
        fail(f'brotli failed on {path}: {r.stderr.strip()}')


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('--page', required=True, help="emscripten's output folder (index.html, .js, .wasm, .data)")
    ap.add_argument('--recast', required=True, help='the @recast-navigation folder of node_modules')
    ap.add_argument('--sw', required=True, help='the service worker (web/sw.js)')
    ap.add_argument('--icon', required=True, help='the picture the icons are cut from')
    ap.add_argument('--out', required=True, help='the site folder to write')
    args = ap.parse_args()

    def read(path):
        try:
            with open(path, 'rb') as f:
                return f.read()
        except OSError as e:
            fail(f'cannot read {path}: {e}')

    # name in the page -> (file name in the site, bytes)
    files = {}
    for name in ('index.js', 'index.wasm', 'index.data'):
        data = read(os.path.join(args.page, name))
        files[name] = (hashed_name(name, data), data)
    recast = {
        'recast-core.mjs': os.path.join(args.recast, 'core', 'dist', 'index.mjs'),
        'recast-wasm.js': os.path.join(args.recast, 'wasm', 'dist', 'recast-navigation.wasm.js'),
        'recast-wasm.wasm': os.path.join(args.recast, 'wasm', 'dist', 'recast-navigation.wasm.wasm'),
    }
    for name, path in recast.items():
        data = read(path)
        files[name] = (hashed_name(name, data), data)
    for size, data in icons(args.icon).items():
        name = f'icon-{size}.png'
        files[name] = (hashed_name(name, data), data)

    out = os.path.abspath(args.out)
    staging = out + '.new'
    shutil.rmtree(staging, ignore_errors=True)
    os.makedirs(staging)

    def write(name, data):
        path = os.path.join(staging, name)
        with open(path, 'wb') as f:
            f.write(data)
        sizes = {'size': len(data)}
        if os.path.splitext(name)[1] not in PRECOMPRESSED:
            compress(path)
            sizes['br'] = os.path.getsize(path + '.br')
            sizes['gzip'] = os.path.getsize(path + '.gz')
        return sizes

    # The page's table: for each file the name it has in the site and its sizes as sent (plain,
    # brotli, gzip), which the loading bar counts against.
    site_files = {}
    for name, (hashed, data) in files.items():
        site_files[name] = dict(url=hashed, **write(hashed, data))

    manifest = {
        'name': 'Fusebox',
        'short_name': 'Fusebox',
        'description': 'One maniac, four kids, six generators, two exits.',
        'id': './',
        'start_url': './',
        'scope': './',
        'display': 'fullscreen',
        'display_override': ['fullscreen', 'standalone'],
        'orientation': 'any',
        'theme_color': THEME,
        'background_color': THEME,
        'icons': [{'src': site_files[f'icon-{s}.png']['url'], 'sizes': f'{s}x{s}', 'type': 'image/png',
                   'purpose': 'any'} for s in ICON_SIZES],
    }
    manifest_bytes = (json.dumps(manifest, indent=2) + '\n').encode()

    html = read(os.path.join(args.page, 'index.html')).decode()
    url = {name: f['url'] for name, f in site_files.items()}
    marks = [
        # (what web/shell.html says, what the site's page says, how often it says it)
        ('<script id="fusebox-files" type="application/json">{}</script>',
         '<script id="fusebox-files" type="application/json">' + json.dumps(site_files) + '</script>', 1),
        ('"./recast/core/index.mjs"', json.dumps('./' + url['recast-core.mjs']), 1),
        ('"./recast/wasm/recast-navigation.wasm.js"', json.dumps('./' + url['recast-wasm.js']), 1),
        ('src="index.js"', f'src="{url["index.js"]}"', 1),
        ('href="icon-192.png"', f'href="{url["icon-192.png"]}"', 2),
    ]
    for mark, value, count in marks:
        if html.count(mark) != count:
            fail(f'index.html holds {html.count(mark)} of {mark!r}, not {count} (web/shell.html changed?)')
        html = html.replace(mark, value)
    html_bytes = html.encode()

    # The build's name: the hash of everything the page is made of.
    build = digest(html_bytes + manifest_bytes)
    precache = ['./', 'manifest.webmanifest'] + sorted(url.values())
    sw = read(args.sw).decode()
    sw_marks = {"'/*BUILD*/'": json.dumps(build), '[/*PRECACHE*/]': json.dumps(precache)}
    for mark, value in sw_marks.items():
        if sw.count(mark) != 1:
            fail(f'{args.sw} holds {sw.count(mark)} of {mark!r}, not one')
        sw = sw.replace(mark, value)
    write('index.html', html_bytes)
    write('manifest.webmanifest', manifest_bytes)
    write('sw.js', sw.encode())

    old = out + '.old'
    shutil.rmtree(old, ignore_errors=True)
    if os.path.exists(out):
        os.rename(out, old)
    os.rename(staging, out)
    shutil.rmtree(old, ignore_errors=True)
    plain = sum(f['size'] for f in site_files.values()) + len(html_bytes) + len(manifest_bytes) + len(sw)
    brotli = sum(f.get('br', f['size']) for f in site_files.values())
    print(f'make_site: build {build}: {len(site_files) + 3} files, {plain} bytes '
          f'({brotli} bytes of them brotli-compressed besides the page) in {out}')


if __name__ == '__main__':
    main()
