"""A throwaway PostgreSQL cluster for the room's tests: initdb in a scratch
folder, listening only on a unix socket there, run as nobody when the
tests run as root (PostgreSQL refuses root), stopped at the end."""

import os
import shutil
import subprocess


class Postgres:
    """A cluster in the scratch folder; its connection string is `url`."""

    def __init__(self, scratch):
        bindir = subprocess.run(['pg_config', '--bindir'], capture_output=True, text=True).stdout.strip()
        self.bin = bindir
        self.data = os.path.join(scratch, 'pg')
        self.as_user = []
        if os.geteuid() == 0:
            # The scratch folder and the cluster belong to nobody.
            os.chmod(scratch, 0o755)
            self.as_user = ['runuser', '-u', 'nobody', '--']
        os.mkdir(self.data, 0o700)
        if self.as_user:
            shutil.chown(self.data, 'nobody')
        self.run('initdb', '--no-sync', '-A', 'trust', '-U', 'ladder', '-D', self.data)
        self.run('pg_ctl', '-D', self.data, '-w', '-l', os.path.join(self.data, 'log'), '-o',
                 f"-k {self.data} -c listen_addresses='' -c fsync=off", 'start')
        self.url = f'postgresql:///postgres?host={self.data}&user=ladder'

    def run(self, program, *args):
        done = subprocess.run([*self.as_user, os.path.join(self.bin, program), *args], capture_output=True,
                              text=True, cwd='/', stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            raise SystemExit(f'{program} failed: {done.stderr.strip()}')
        return done.stdout

    def sql(self, query):
        """Runs SQL with psql; its status and first line of error."""
        done = subprocess.run([os.path.join(self.bin, 'psql'), '-X', '-q', '-v', 'ON_ERROR_STOP=1', '-d', self.url,
                               '-c', query], capture_output=True, text=True)
        return done.returncode, done.stderr.strip().split('\n')[0]

    def stop(self):
        self.run('pg_ctl', '-D', self.data, '-m', 'immediate', 'stop')


def postgres_available():
    bindir = subprocess.run(['pg_config', '--bindir'], capture_output=True, text=True).stdout.strip() \
        if shutil.which('pg_config') else ''
    return bindir and os.access(os.path.join(bindir, 'initdb'), os.X_OK)
