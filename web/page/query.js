// The query string as ladder-play's arguments, the draws composed from
// them by the module, and the links and copies that share a draw.

// The query string, as ladder-play's arguments: the contract that share
// links and other pages rely on.  A words draw reads no clock: its
// words, given or still to come, are its seed.
// The query's keys that are options of their own, with the option each
// makes of its value.
const optionOf = [
	['rows', (value) => `--rows=${value}`],
	['fair', (value) => (value === '' ? '--fair' : `--fair=${value}`)],
	['shuffle', () => '--shuffle'],
	['winners', (value) => `--winners=${value}`],
	['order', () => '--order'],
	['round', (value) => `--round=${value}`],
	['silent', (value) => `--silent=${value}`],
	['deadline', (value) => `--deadline=${value}`],
];

function argumentsOf(query, byWords = query.has('word')) {
	const args = [];
	const at = query.get('at');
	if (at !== null || !byWords)
		args.push('--at=' + (at ?? '@' + Math.floor(Date.now() / 1000)));
	for (const [key, option] of optionOf)
		if (query.has(key))
			args.push(option(query.get(key)));
	args.push(...query.getAll('outcome').flatMap((outcome) => ['-o', outcome]));
	args.push(...query.getAll('word').flatMap((word) => ['-w', word]));
	args.push('--', ...query.getAll('name'));
	return args;
}

// The draw the arguments ask for, as the module composes it: { text,
// notes, record, rungs, routes, labels, groups } (module.js), or the refusal,
// { error, about }.
function compose(args, chat) {
	const drawn = state.ladder.compose(args, chat);
	if (drawn.status !== 0)
		return { error: drawn.error, about: drawn.about };
	return drawn;
}

// Where a draw's link leads: the page itself, which draws it again from
// the query alone, wherever the page was opened (a room's address
// included, whose room need not last).
function drawAddress() {
	return state.room ? new URL(`${base}/`, location.href).href : location.href.split(/[?#]/)[0];
}

function shareLink(record, query) {
	const link = new URLSearchParams();
	if (query.has('lang'))
		link.set('lang', query.get('lang'));
	if (record.time !== null)
		link.set('at', record.time);
	for (const [key] of optionOf)
		if (query.has(key))
			link.set(key, query.get(key));
	for (const name of record.names)
		link.append('name', name);
	for (const outcome of query.getAll('outcome'))
		link.append('outcome', outcome);
	for (const word of record.words || [])
		link.append('word', word);
	// The bet's name rides along in the link, never in the arguments:
	// what a words draw hashes stays the same with or without it.
	if (query.has('title'))
		link.set('title', query.get('title'));
	return `${drawAddress()}?${link}`;
}

// Copies text for a chat: through the clipboard where the page may, or
// through a selection where it may not (outside a secure context).
async function copy(text, said, where = 'copied') {
	let done = false;
	try {
		await navigator.clipboard.writeText(text);
		done = true;
	} catch {
		const scratch = document.createElement('textarea');
		scratch.value = text;
		scratch.setAttribute('readonly', '');
		scratch.className = 'offscreen';
		document.body.append(scratch);
		scratch.select();
		done = document.execCommand('copy');
		scratch.remove();
	}
	byId(where).textContent = done ? said : t('The browser would not copy: select the text and copy it yourself.');
}

// The phone's own share sheet where there is one, the link copied
// where there is not; never a reload of the page.
async function shareDraw(event) {
	event.preventDefault();
	const url = byId('share').href;
	if (navigator.share) {
		try {
			await navigator.share({ title: document.title, url });
			return;
		} catch (error) {
			if (error.name === 'AbortError')
				return;
		}
	}
	await copy(url, t('Link copied.'));
}

function drawQuery(query, chat) {
	closeRounds();
	const record = show(query, chat);
	history.pushState(null, '', record ? shareLink(record, query) : `?${query}`);
}

// Random bytes in lowercase hex, from the browser's own source.
const randomHex = (count) => Array.from(crypto.getRandomValues(new Uint8Array(count)),
	(byte) => byte.toString(16).padStart(2, '0')).join('');

// Random lowercase letters and digits, from the browser's own source.
function randomText(length) {
	const letters = 'abcdefghijkmnpqrstuvwxyz23456789';
	return Array.from(crypto.getRandomValues(new Uint8Array(length)), (byte) => letters[byte % 32]).join('');
}
