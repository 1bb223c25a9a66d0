// Calls the WebAssembly module through the page's own calls (module.js) and
// checks what it says against the bytes ladder-play writes to a pipe (the
// golden file the native tests hold it to) and its one-line refusals.
// Usage: node --no-experimental-fetch module-test.mjs LADDER_JS TEST_DATA_DIR
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import assert from 'node:assert/strict';
import { test } from 'node:test';

const [loaderPath, data] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const createLadder = require(resolve(loaderPath));
const { ladderCalls } = require(new URL('../module.js', import.meta.url).pathname);
const ladder = ladderCalls(await createLadder());
const compose = (args, lines) => ladder.compose(args, lines);

test('the text is what ladder-play writes to a pipe', () => {
	const drawn = compose(['--at=0', '-o', 'free coffee', '-o', '김밥', '--', 'Mary Ann', '김철수', 'Jose\u0331', 'Zoë']);
	assert.equal(drawn.status, 0, drawn.error);
	assert.equal(drawn.text, readFileSync(`${data}/play-at-0.txt`, 'utf8'));
	assert.equal(drawn.record.seed, 0);
	assert.deepEqual(drawn.record.outcomes, ['free coffee', '김밥', '-', '-']);
	assert.equal(drawn.rungs.length, 10);
	assert.deepEqual(drawn.notes, []);
	// One reply holds all the page draws from; the text ends with its
	// fairness line and its audit line.
	assert.deepEqual(Object.keys(drawn).sort(),
		['audit', 'fairness', 'groups', 'labels', 'notes', 'record', 'routes', 'rungs', 'status', 'text']);
	assert.ok(drawn.fairness.startsWith('Odds: ') && drawn.audit.startsWith('Draw: 1970-01-01T00:00:00Z'));
	assert.ok(drawn.text.endsWith(`\n\n${drawn.fairness}${drawn.audit}`), drawn.fairness);
});

test('a time past 2^32 seconds keeps its 64 bits in the audit line', () => {
	const drawn = compose(['--at=@4294967301', '--', 'Al', 'Bea']);
	assert.equal(drawn.status, 0, drawn.error);
	assert.equal(drawn.record.seed, 5);
	assert.match(drawn.text, /\nDraw: 2106-02-07T06:28:21Z, seed 5; /);
});

test('refusals are the program\'s one-line messages', () => {
	const cases = [
		[['--at=0', '--', 'Al'], "only one name given, 'Al': a ladder needs 2 to 50", 'names'],
		[['--at=0', '--rows=0', '--', 'Al', 'Bea'], "invalid number of rows '0': expected 1 to 10000", 'rows'],
		[['--at=soon', '--', 'Al', 'Bea'], "invalid time 'soon': expected seconds since 1970-01-01 00:00:00 UTC, or a date and time such as 2026-12-14T12:00:03Z", 'time'],
		[['--at=0', '--', 'Al', 'B\u202eb'], "invalid name 'B'$'\\342\\200\\256''b': it holds a control character", 'names'],
		[['--', 'Al', 'Bea'], 'no time given: a draw by the clock needs --at, since the page reads the clock itself', ''],
	];
	for (const [args, error, about] of cases) {
		// The refusal is the whole reply, and names the field it is
		// about: nothing drawn comes with it.
		assert.deepEqual(compose(args), { status: 2, error, about }, args.join(' '));
	}
});

test('the largest fair ladder has a row of rungs per line', () => {
	const names = Array.from({ length: 50 }, (_, i) => `n${i + 1}`);
	const drawn = compose(['--at=0', '--fair', '--', ...names]);
	assert.equal(drawn.status, 0, drawn.error);
	const rows = drawn.rungs;
	assert.equal(rows.length, 1065);
	// Every row is exact, and no two of its rungs touch one post.
	for (const row of rows) {
		assert.ok(Number.isSafeInteger(row) && row < 2 ** 49, row);
		assert.equal(BigInt(row) & (BigInt(row) >> 1n), 0n, row);
	}
});

test('--odds answers the table it sets out, a row per name, in per cent as it rounds them', () => {
	const odds = compose(['--odds', '--at=0', '--rows=3', '-o', 'win', '--', 'Al', 'Bea', 'Cy']);
	assert.equal(odds.status, 0, odds.error);
	const rows = odds.text.split('\n').slice(-4, -1).map((line) => line.trim().split(/ +/).slice(1).map(Number));
	assert.deepEqual(odds.odds, rows);
	// Each name ends under some post, and each post takes some name.
	for (const row of odds.odds)
		assert.ok(Math.abs(row.reduce((sum, chance) => sum + chance, 0) - 100) < 0.02, row);
});

test('the module\'s SHA-256 gives the FIPS 180-4 examples', () => {
	const cases = [
		['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
		['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
		['abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq',
			'248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1'],
		['a'.repeat(1000000), 'cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0'],
	];
	for (const [message, digest] of cases)
		assert.equal(ladder.sha256Hex(message), digest, message.slice(0, 10));
});

test('a words draw is seeded by the hash of its words text', () => {
	const drawn = compose(['-w', 'apple', '-w', 'pear', '-w', 'plum', '-o', 'gold', '--', 'Ann', 'Bob', 'Cy']);
	assert.equal(drawn.status, 0, drawn.error);
	// The words text's hash, as sha256sum gives it (the native tests check
	// this text against sha256sum itself).
	assert.match(drawn.text, /\nDraw: words SHA-256 b6d496dd9e31cdea72b7e7917d06568fbbfdb2beebce2d4f1bec594cb757cfc5, seed 3067385565; /);
	// The words come before the audit line, in the reply as in the text.
	assert.match(drawn.audit, /^Words:\n {2}Ann: apple\n/);
	assert.ok(drawn.text.endsWith(drawn.fairness + drawn.audit));
	assert.equal(drawn.record.time, null);
});

test('each route starts at its name and ends at its result, one post at a time', () => {
	const drawn = compose(['--at=@1797249603', '--rows=37', '--', 'a', 'b', 'c', 'd', 'e', 'f', 'g']);
	assert.equal(drawn.status, 0, drawn.error);
	const { routes, record: { result } } = drawn;
	assert.equal(routes.length, 7);
	routes.forEach((route, path) => {
		assert.equal(route.length, 38);
		assert.equal(route[0], path);
		assert.equal(route[37], result[path].post);
		for (let row = 1; row < route.length; ++row)
			assert.ok(Math.abs(route[row] - route[row - 1]) <= 1, `path ${path} row ${row}`);
	});
	// Below every row the paths stand on different posts.
	for (let row = 0; row <= 37; ++row)
		assert.equal(new Set(routes.map((route) => route[row])).size, 7);
});

test('labels come with their terminal columns, shortened as the picture shortens them', () => {
	const drawn = compose(['--at=0', '-o', 'a prize for the winner', '--', '김철수', 'Jose\u0331', 'Zoë']);
	assert.equal(drawn.status, 0, drawn.error);
	assert.deepEqual(drawn.labels, [[6, '김철수'], [4, 'Jose\u0331'], [3, 'Zoë'], [12, 'a prize for…'], [1, '-'], [1, '-']]
		.map(([columns, shown]) => ({ columns, shown })));
});

test('the results come grouped by outcome, in the order typed though the draw placed them', () => {
	// At second 3 the seed places coffee first.
	const drawn = compose(['--at=3', '--shuffle', '-o', 'tea', '-o', 'coffee', '-o', 'tea', '--', 'Al', 'Bea', 'Cy', 'Di']);
	assert.equal(drawn.record.outcomes[0], 'coffee');
	assert.equal(drawn.status, 0, drawn.error);
	const got = (name) => drawn.record.result.find((entry) => entry.name === name).outcome;
	const names = ['Al', 'Bea', 'Cy', 'Di'];
	assert.deepEqual(drawn.groups, [
		{ outcome: 'tea', names: names.filter((name) => got(name) === 'tea') },
		{ outcome: 'coffee', names: names.filter((name) => got(name) === 'coffee') },
		{ outcome: '-', names: names.filter((name) => got(name) === '-') }]);
});

test('a string longer than the module\'s stack goes through, and the module goes on', () => {
	const long = 'x'.repeat(1_400_000);
	const drawn = compose(['--at=0', '--', long, 'Bea']);
	assert.equal(drawn.status, 0, drawn.error);
	assert.ok(drawn.text.includes(`${long} -> -\n`));
	assert.equal(compose(['--at=0', '--', 'Al', 'Bea']).status, 0);
	assert.equal(ladder.sha256Hex(long), ladder.sha256Hex('x'.repeat(1_400_000)));
});

test('a name that starts with U+FEFF keeps it, as the terminal does', () => {
	// The text starts with the first name.
	const drawn = compose(['--at=0', '--', '\ufeffAl', 'Bea']);
	assert.equal(drawn.status, 0, drawn.error);
	assert.ok(drawn.text.startsWith('\ufeffAl  Bea\n'), JSON.stringify(drawn.text.slice(0, 12)));
	assert.deepEqual(drawn.record.names, ['\ufeffAl', 'Bea']);
});

test('a revealed word that is not a word is refused, naming its player', () => {
	// Bea's lines made by hand, as anyone can, for a word of escape
	// sequences: her reveal opens her commitment, and is refused all the
	// same.
	const args = ['--', 'Al', 'Bea'];
	const statement = ladder.statement(args).statement;
	const al = ladder.commit(args, 'Al', '1'.repeat(32), '7'.repeat(64), 'alpha');
	const word = '\u001b]0;owned\u0007';
	const salt = '5'.repeat(32);
	const commitment = ladder.sha256Hex(
		`ladder-play commit 1\n${ladder.sha256Hex(statement)}\nname Bea\nsalt ${salt}\nword ${word}\n`);
	const commits = [al.commit, `commit Bea ${commitment}`];
	const alReveal = ladder.reveal(args, al.secret, commits);
	assert.ok(alReveal.reveal, alReveal.error);
	const drawn = compose(['--reveals=-', ...args], [...commits, alReveal.reveal, `reveal Bea ${salt} ${word}`]);
	assert.equal(drawn.status, 1);
	assert.equal(drawn.error, "invalid word in the reveal from 'Bea': it holds a control character");
	assert.equal(drawn.text, undefined);
});

test("the module's Ed25519 gives RFC 8032's examples", () => {
	const cases = [
		['9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60', '',
			'd75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a',
			'e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b'],
		['4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb', 'r',
			'3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c',
			'92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00'],
	];
	for (const [seed, message, key, signature] of cases)
		assert.deepEqual(ladder.ed25519Hex(seed, message), { status: 0, key, signature }, seed.slice(0, 8));
});

// Lines ladder-play made natively (libcrypto's SHA-256, the system's
// libsodium), kept in the test data: Ann's secret, both commitments and
// both reveals.
const native = readFileSync(`${data}/signed-by-ladder-play.txt`, 'utf8').split('\n').filter((line) => /^[a-z]+:/.test(line));
const nativeArgs = ['--round=native', '-o', 'prize', '--', 'Ann', 'Bob'];
const [annSecret, annCommit, bobCommit, annReveal, bobReveal] = native;

test("the module's lines are ladder-play's, byte for byte, and each reads the other's", () => {
	// The same salt, seed and word make the same commit and secret lines,
	// and the same secret the same signed reveal: Ed25519 signs
	// deterministically.
	const [, , salt, seed, word] = annSecret.split(' ');
	const made = ladder.commit(nativeArgs, 'Ann', salt, seed, word);
	assert.equal(made.commit, annCommit);
	assert.equal(made.secret, annSecret);
	assert.equal(made.key, annCommit.split(' ')[3]);
	assert.equal(made.digest.slice(0, 8), annCommit.slice(7, 15));
	assert.deepEqual(ladder.reveal(nativeArgs, annSecret, [annCommit, bobCommit]),
		{ status: 0, reveal: annReveal, set: annReveal.split(' ')[3] });
	// The module checks the signatures ladder-play made: they draw, and a
	// signature one digit off opens nothing.
	const drawn = compose(['--reveals=-', ...nativeArgs], [annCommit, bobCommit, annReveal, bobReveal]);
	assert.equal(drawn.status, 0, drawn.error);
	assert.deepEqual(drawn.record.words, ['apple', 'pear']);
	const signature = bobReveal.split(' ')[4];
	const forged = bobReveal.replace(signature, (signature[0] === '0' ? '1' : '0') + signature.slice(1));
	const refused = compose(['--reveals=-', ...nativeArgs], [annCommit, bobCommit, annReveal, forged]);
	assert.equal(refused.status, 1);
	assert.equal(refused.error, "the reveal from 'Bob' does not match the commitment");
});

test('a reveal waits for every commitment, keeps off a name someone else took, and is bound to what it saw', () => {
	const mal = ladder.commit(nativeArgs, 'Bob', '2'.repeat(32), '3'.repeat(64), 'grape');
	const cases = [
		[[annCommit], 'waiting'],
		[[bobCommit], 'waiting'],
		[[bobCommit, mal.commit.replace(' Bob ', ' Ann ')], 'taken'],
		[[annCommit, bobCommit, bobCommit.replace(/[0-9a-f]{64}$/, '0'.repeat(64))], 'refused'],
	];
	for (const [lines, why] of cases)
		assert.equal(ladder.reveal(nativeArgs, annSecret, lines).why, why, lines.join(' | '));
	// Ann's reveal signed against Mal's commitment in Bob's name, shown to
	// her alone, refuses the draw of the lines everyone else saw, naming
	// her.
	const decoy = ladder.reveal(nativeArgs, annSecret, [annCommit, mal.commit]);
	assert.ok(decoy.reveal, decoy.error);
	assert.notEqual(decoy.set, annReveal.split(' ')[3]);
	const drawn = compose(['--reveals=-', ...nativeArgs], [annCommit, bobCommit, decoy.reveal, bobReveal]);
	assert.equal(drawn.status, 1);
	assert.match(drawn.error, /^the reveal from 'Ann' on line 3 was made against other commitments than these: the players were shown different lines$/);
});

test("a room's statement reads back into the query that makes it", () => {
	for (const args of [['--', 'Al', 'Bea'], ['--rows=3', '--shuffle', '-o', '-', '-o', 'win', '--', 'Al', 'Bea', '김철수'],
		['--order', '--', 'Al', 'Bea'], ['--round=12월 모임', '-w', 'x', '-w', 'y', '--', 'Al', 'Bea'],
		['--winners=2', '--shuffle', '--', 'Al', 'Bea', 'Cy'], ['-o', 'winner', '-o', 'winner', '--', 'Al', 'Bea']]) {
		const statement = ladder.statement(args).statement;
		const read = ladder.statementQuery(statement);
		assert.equal(read.status, 0, read.error);
		// The winners preset reads back as the preset, so that the page
		// shows its "winner" in the reader's language; "winner" typed for
		// every name is no preset's.
		assert.equal(read.query.get('winners'), args[0] === '--winners=2' ? '2' : null, args.join(' '));
		const again = ['--rows=' + read.query.get('rows'), ...(read.query.has('shuffle') ? ['--shuffle'] : []),
			...(read.query.has('round') ? ['--round=' + read.query.get('round')] : []),
			...(read.query.has('winners') ? ['--winners=' + read.query.get('winners')] : []),
			...read.query.getAll('outcome').flatMap((outcome) => ['-o', outcome]), '--', ...read.query.getAll('name')];
		assert.equal(ladder.statement(again).statement, statement, args.join(' '));
	}
	assert.equal(ladder.statementQuery('ladder-play words 1\nname Al\n').status, 2);
	assert.equal(ladder.statementQuery('hello\n').error, 'not a statement of a words draw');
});

test("a room's standings are the room's own rules", () => {
	// Lines of another round and talk count for nobody; a commitment made
	// after its name's first was withdrawn counts; the room's silent line
	// closes a player's part.
	const args = ['--round=2', '--silent=buys', '--deadline=1', '-o', 'buys', '--', 'Al', 'Bea', 'Cy'];
	const elsewhere = ['--round=1', '--', 'Al', 'Bea', 'Cy'];
	const al = ladder.commit(args, 'Al', '1'.repeat(32), '4'.repeat(64), 'alpha');
	const alAgain = ladder.commit(args, 'Al', '7'.repeat(32), '8'.repeat(64), 'again');
	const bea = ladder.commit(args, 'Bea', '2'.repeat(32), '5'.repeat(64), 'beta');
	const cy = ladder.commit(args, 'Cy', '3'.repeat(32), '6'.repeat(64), 'gamma');
	const old = ladder.commit(elsewhere, 'Cy', '3'.repeat(32), '6'.repeat(64), 'gamma');
	const withdrawal = ladder.withdraw(args, al.secret, [al.commit, bea.commit]);
	assert.match(withdrawal.withdraw ?? withdrawal.error, /^withdraw:[0-9a-f]{8} Al [0-9a-f]{128}$/);
	const tag = al.commit.slice(7, 15);
	const commits = [old.commit, 'hello', al.commit, bea.commit, withdrawal.withdraw, alAgain.commit];
	const player = (name, commitment, key, revealed = false, silent = false) => ({ name, commitment, key, revealed, silent });
	let read = ladder.standings(args, commits);
	assert.deepEqual(read, { status: 0, players: [player('Al', alAgain.commitment, alAgain.key), player('Bea', bea.commitment, bea.key),
		player('Cy', '', '')], committed: false, settled: false, complete: false, deadline: '60', outcome: 'buys' });
	// The page reveals against the commitment that counts now, and makes
	// no withdrawal once every name has committed.
	const all = [...commits, cy.commit];
	const beaReveal = ladder.reveal(args, bea.secret, all);
	assert.ok(beaReveal.reveal, beaReveal.error);
	assert.equal(ladder.reveal(args, al.secret, all).why, 'taken');
	read = ladder.standings(args, [...all, beaReveal.reveal, `silent:${tag} Al`, `silent:${tag} Cy`]);
	assert.deepEqual(read.players.map((one) => [one.revealed, one.silent]), [[false, true], [true, false], [false, true]]);
	assert.ok(read.committed && read.settled);
	assert.equal(ladder.standings(['--', 'Al'], []).error, "only one name given, 'Al': a ladder needs 2 to 50");
});

test('a silent player takes, by default, the outcome a player least wants', () => {
	const cases = [
		[['-o', 'pays', '--', 'Al', 'Bea', 'Cy'], ['pays', '-'], 'pays'],
		[['--winners=1', '--', 'Al', 'Bea', 'Cy'], ['winner', '-'], '-'],
		[['--order', '--', 'Al', 'Bea', 'Cy'], ['1', '2', '3'], '3'],
		[['-o', 'tea', '-o', 'cake', '--', 'Al', 'Bea'], ['tea', 'cake'], 'cake'],
	];
	for (const [args, outcomes, worst] of cases)
		assert.deepEqual(ladder.silentChoices(args), { status: 0, outcomes, worst }, args.join(' '));
});
