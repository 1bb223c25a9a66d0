#!/usr/bin/python3
"""A throwaway PostgreSQL cluster for the room's tests: initdb in a scratch
folder, listening only on a unix socket there, run as nobody when the
tests run as root (PostgreSQL refuses root), stopped at the end.

A cluster costs over a second of processor time to make, so a test run
makes one for all its tests (ctest's fixture runs `pgcluster.py start
FILE` first and `pgcluster.py stop FILE` last) and each test takes a
database of its own in it: the environment variable LADDER_TEST_POSTGRES
names the file where the fixture wrote the cluster's folder.  Run alone,
a test makes a cluster of its own."""

import contextlib
import os
import shutil
import subprocess
import sys
import tempfile

SHARED = 'LADDER_TEST_POSTGRES'


def bindir():
    return subprocess.run(['pg_config', '--bindir'], capture_output=True, text=True).stdout.strip()


class Postgres:
    """A cluster in the scratch folder; its connection string is `url`."""

    def __init__(self, scratch, make=True):
        self.bin = bindir()
        self.data = os.path.join(scratch, 'pg')
        self.as_user = ['runuser', '-u', 'nobody', '--'] if os.geteuid() == 0 else []
        self.url = f'postgresql:///postgres?host={self.data}&user=ladder'
        if not make:
            return
        if self.as_user:
            # The scratch folder and the cluster belong to nobody.
            os.chmod(scratch, 0o755)
        os.mkdir(self.data, 0o700)
        if self.as_user:
            shutil.chown(self.data, 'nobody')
        self.run('initdb', '--no-sync', '-A', 'trust', '-U', 'ladder', '-D', self.data)
        self.run('pg_ctl', '-D', self.data, '-w', '-l', os.path.join(self.data, 'log'), '-o',
                 f"-k {self.data} -c listen_addresses='' -c fsync=off", 'start')

    def run(self, program, *args):
        done = subprocess.run([*self.as_user, os.path.join(self.bin, program), *args], capture_output=True,
                              text=True, cwd='/', stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            raise SystemExit(f'{program} failed: {done.stderr.strip()}')
        return done.stdout

    def sql(self, query, url=None):
        """Runs SQL with psql, in the database of `url` unless told; its
        status and first line of error."""
        done = subprocess.run([os.path.join(self.bin, 'psql'), '-X', '-q', '-v', 'ON_ERROR_STOP=1', '-d',
                               url or self.url, '-c', query], capture_output=True, text=True)
        return done.returncode, done.stderr.strip().split('\n')[0]

    def stop(self):
        self.run('pg_ctl', '-D', self.data, '-m', 'immediate', 'stop')


@contextlib.contextmanager
def cluster_for(scratch):
    """A cluster whose `url` is a database for this test alone: in the test
    run's cluster where there is one, or else in a cluster of its own."""
    shared = os.environ.get(SHARED)
    if not shared:
        cluster = Postgres(scratch)
        try:
            yield cluster
        finally:
            cluster.stop()
        return
    with open(shared) as file:
        cluster = Postgres(file.read().strip(), make=False)
    database = f'test_{os.getpid()}'
    # Copying the template's files costs half of what writing it through
    # the log does, and a throwaway cluster needs no log of it.
    status, message = cluster.sql(f'CREATE DATABASE {database} STRATEGY FILE_COPY')
    if status != 0:
        raise SystemExit(f'CREATE DATABASE: {message}')
    shared_url = cluster.url
    cluster.url = shared_url.replace('/postgres?', f'/{database}?', 1)
    try:
        yield cluster
    finally:
        cluster.sql(f'DROP DATABASE {database} WITH (FORCE)', shared_url)


def postgres_available():
    folder = bindir() if shutil.which('pg_config') else ''
    return folder and os.access(os.path.join(folder, 'initdb'), os.X_OK)


def main(command, file):
    # The fixture's two ends.  Where PostgreSQL is missing there is nothing
    # to start, and the tests that need it say so themselves.
    if command == 'start':
        if os.path.exists(file):
            main('stop', file)
        if not postgres_available():
            print('skipped: a PostgreSQL cluster for the tests, for want of PostgreSQL (Debian: postgresql)')
            return
        scratch = tempfile.mkdtemp(prefix='ladder-postgres.')
        Postgres(scratch)
        with open(file, 'w') as out:
            out.write(scratch + '\n')
    elif command == 'stop' and os.path.exists(file):
        with open(file) as shared:
            scratch = shared.read().strip()
        os.remove(file)
        if os.path.isdir(os.path.join(scratch, 'pg')):
            try:
                Postgres(scratch, make=False).stop()
            except SystemExit as error:
                print(error)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == '__main__':
    if len(sys.argv) != 3 or sys.argv[1] not in ('start', 'stop'):
        sys.exit('usage: pgcluster.py start|stop FILE')
    main(*sys.argv[1:])
