"""The screen as the walk sees it: screenshots of the X root window (ImageMagick's import), text
read by OCR (tesseract) and a few pixel measures, and keys sent as X key events (xdotool)."""
import os
import re
import subprocess
import time


def run(*args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


class Screen:
    def __init__(self, out, width, height):
        self.out = out
        self.width = width
        self.height = height
        self.count = 0
        os.makedirs(out, exist_ok=True)

    def shot(self, name):
        """The whole screen to OUT/NN-name.png; returns the path."""
        self.count += 1
        path = os.path.join(self.out, '%02d-%s.png' % (self.count, name))
        for _ in range(3):
            if run('import', '-window', 'root', path).returncode == 0 and os.path.getsize(path) > 0:
                break
            time.sleep(0.3)
        return path

    def grab(self, path):
        """A scratch screenshot (not kept among the step pictures)."""
        run('import', '-window', 'root', path)
        return path

    def ocr(self, path, crop=None):
        """The text tesseract reads on the picture (or a part of it: (x, y, w, h) as fractions of the
        screen), gray and doubled in size: the skin's large text on gradients reads best so."""
        work = path + '.ocr.png'
        args = ['convert', path]
        if crop:
            x, y, w, h = crop
            args += ['-crop', '%dx%d+%d+%d' % (w * self.width, h * self.height, x * self.width, y * self.height),
                     '+repage']
        args += ['-colorspace', 'gray', '-resize', '200%', work]
        run(*args)
        env = dict(os.environ, OMP_THREAD_LIMIT='1')
        text = run('tesseract', work, '-', '--psm', '11', env=env).stdout
        os.remove(work)
        return ' '.join(line.strip() for line in text.splitlines() if line.strip())

    def wait_text(self, pattern, timeout, name, crop=None, interval=0.7):
        """Screenshots until the text read matches `pattern` (a regular expression, case-blind) or
        `timeout` seconds pass; returns (matched, text, picture) of the last screenshot."""
        end = time.time() + timeout
        scratch = os.path.join(self.out, '.wait.png')
        text = ''
        while True:
            self.grab(scratch)
            text = self.ocr(scratch, crop)
            if re.search(pattern, text, re.I):
                break
            if time.time() > end:
                break
            time.sleep(interval)
        path = self.shot(name)
        os.replace(scratch, path)
        return re.search(pattern, text, re.I) is not None, text, path

    def region(self, box):
        """A geometry string for a box given as fractions of the screen."""
        x, y, w, h = box
        return '%dx%d+%d+%d' % (w * self.width, h * self.height, x * self.width, y * self.height)

    def difference(self, a, b, box=(0, 0, 1, 1)):
        """The mean difference (0 to 1) between two screenshots in a box."""
        geometry = self.region(box)
        r = run('compare', '-metric', 'MAE', '(', a, '-crop', geometry, '+repage', ')',
                '(', b, '-crop', geometry, '+repage', ')', 'null:')
        m = re.search(r'\(([0-9.eE+-]+)\)', r.stderr)
        return float(m.group(1)) if m else 1.0

    def spread(self, path, box=(0, 0, 1, 1)):
        """The standard deviation (0 to 1) of the gray levels in a box: near 0 for a blank area."""
        r = run('convert', path, '-crop', self.region(box), '+repage', '-colorspace', 'gray', '-format',
                '%[fx:standard_deviation]', 'info:')
        try:
            return float(r.stdout.strip())
        except ValueError:
            return 0.0

    def mean(self, path, box=(0, 0, 1, 1)):
        r = run('convert', path, '-crop', self.region(box), '+repage', '-colorspace', 'gray', '-format', '%[fx:mean]',
                'info:')
        try:
            return float(r.stdout.strip())
        except ValueError:
            return 0.0


def keys(*names, pause=0.4):
    """X key events to the focused window, one stroke at a time (the player pumps between them)."""
    for name in names:
        run('xdotool', 'key', name)
        time.sleep(pause)
