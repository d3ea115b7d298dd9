"""The screen as the walk sees it: screenshots of the X root window (ImageMagick's import), text
read by OCR (tesseract) and a few pixel measures, and keys sent as X key events (xdotool)."""
import os
import re
import signal
import subprocess
import threading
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
        path = self.name(name)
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
        return self.read([(path, crop, None)])[0]

    def ocr_ink(self, path, crop, ink):
        """The text of one colour in a part of the picture: 'white' keeps the pixels bright in all
        three channels (an OSD's white letters over a colourful picture, whose saturated colours
        are dark in one channel at least), 'dark' keeps those dark in all three (a box's black
        letters beside the skin's blue); the rest turns white, the text black, for tesseract."""
        return self.read([(path, crop, ink)])[0]

    def _prepared(self, path, crop, ink, work):
        """The convert command that makes the work picture of one read."""
        args = ['convert', path]
        if crop:
            x, y, w, h = crop
            args += ['-crop', '%dx%d+%d+%d' % (w * self.width, h * self.height, x * self.width, y * self.height),
                     '+repage']
        if ink is None:
            return args + ['-colorspace', 'gray', '-resize', '200%', '-depth', '8', work]
        args += ['-separate']
        if ink == 'white':
            # Low enough to keep the thin letters' smoothed edges ("Zwei" read "Zwel" at 75 %).
            args += ['-evaluate-sequence', 'min', '-threshold', '60%', '-negate']
        else:
            args += ['-evaluate-sequence', 'max', '-threshold', '45%']
        return args + ['-resize', '200%', '-bordercolor', 'white', '-border', '20', '-depth', '8', work]

    def read(self, jobs):
        """Reads, each (picture, crop, ink) as ocr (ink None) or ocr_ink take them, made at once:
        the work pictures side by side, then one tesseract run for all reads of a kind (its model
        loads once; it took as long as the read itself). The work pictures are uncompressed: a PNG
        of the doubled screen took seconds to encode. Returns the texts in the jobs' order."""
        works = [os.path.join(self.out, '.read-%d-%d.pgm' % (os.getpid(), i)) for i in range(len(jobs))]
        for first in range(0, len(jobs), 6):
            running = [subprocess.Popen(self._prepared(*job, work), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
                       for job, work in list(zip(jobs, works))[first:first + 6]]
            for process in running:
                process.wait()
        env = dict(os.environ, OMP_THREAD_LIMIT='1')
        texts = [''] * len(jobs)
        runs = []
        # One line a crop of one colour (as sparse text, "Zwei" came out "Zwel" or "Carvexa"); the
        # screen or a part of it as sparse text.
        for psm, plain in (('7', False), ('11', True)):
            index = [i for i, job in enumerate(jobs) if (job[2] is None) == plain]
            if not index:
                continue
            source = works[index[0]]
            if len(index) > 1:
                source = works[index[0]] + '.list'
                with open(source, 'w') as f:
                    f.write(''.join(works[i] + '\n' for i in index))
            runs.append((index, source, subprocess.Popen(['tesseract', source, '-', '--psm', psm], env=env, text=True,
                                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)))
        for index, source, process in runs:
            # A form feed ends each picture's text.
            pages = process.communicate()[0].split('\f')
            for i, page in zip(index, pages):
                texts[i] = ' '.join(line.strip() for line in page.splitlines() if line.strip())
            if source.endswith('.list'):
                os.remove(source)
        for work in works:
            if os.path.exists(work):
                os.remove(work)
        return texts

    def name(self, name):
        """The path of the next step picture, OUT/NN-name.png, not yet taken."""
        self.count += 1
        return os.path.join(self.out, '%02d-%s.png' % (self.count, name))

    def wait_text(self, pattern, timeout, name, crop=None, interval=0.2, reads=None):
        """Screenshots until the text read matches `pattern` (a regular expression, case-blind) or
        `timeout` seconds pass; returns (matched, text, picture) of the screenshot that matched, else
        of the last. `reads`, when given, are (crop, ink) reads of where the text is drawn: screenshots
        are then taken without a pause while they are read (an OSD may stay a second only, shorter than
        a read under load), each read in turn, the whole screen too on the last one."""
        if reads:
            return self._watch(pattern, timeout, name, reads, crop)
        end = time.time() + timeout
        scratch = os.path.join(self.out, '.wait.png')
        text = ''
        while True:
            self.grab(scratch)
            last = time.time() > end
            text = self.ocr(scratch, crop)
            if re.search(pattern, text, re.I) or last:
                break
            time.sleep(interval)
        path = self.name(name)
        os.replace(scratch, path)
        return re.search(pattern, text, re.I) is not None, text, path

    def _watch(self, pattern, timeout, name, reads, crop):
        shots, done = [], threading.Event()

        def grabber():
            while not done.is_set():
                shots.append(self.grab(os.path.join(self.out, '.watch-%d.png' % len(shots))))

        thread = threading.Thread(target=grabber)
        thread.start()
        end = time.time() + timeout
        seen, found, text = 0, None, ''
        try:
            while found is None:
                last = time.time() > end
                batch = shots[seen:]
                if not batch:
                    time.sleep(0.1)
                    continue
                seen += len(batch)
                texts = self.read([(shot, c, ink) for shot in batch for c, ink in reads])
                for i, shot in enumerate(batch):
                    text = ' '.join(texts[i * len(reads):(i + 1) * len(reads)])
                    if re.search(pattern, text, re.I):
                        found = shot
                        break
                if last:
                    break
        finally:
            done.set()
            thread.join()
        if found is None:
            found = shots[seen - 1]
            text = ' '.join([self.ocr(found, crop), text])
        path = self.name(name)
        os.replace(found, path)
        for shot in shots:
            if os.path.exists(shot):
                os.remove(shot)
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


def stop_services(run_dir):
    """Ends every process whose XDG_RUNTIME_DIR is `run_dir`: the services a player started
    (scheduler, remote, status) outlive it."""
    mark = ('XDG_RUNTIME_DIR=' + run_dir).encode()
    for pid in os.listdir('/proc'):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open('/proc/%s/environ' % pid, 'rb') as f:
                if mark in f.read().split(b'\0'):
                    os.kill(int(pid), signal.SIGKILL)
        except OSError:
            pass
