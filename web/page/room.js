// A room of ladder-room: the players draw together, each from their own
// phone.  The page opens the room with the setup's statement, makes its
// player's lines with the module as ladder-play --commit does, posts
// them, hears every line the room takes over a WebSocket, reveals by
// itself once everyone has committed, and draws, checking every line,
// once everyone has revealed.  The secret line (salt, signing seed and
// word) stays in this browser (localStorage) until the draw, so that a
// reload or a dropped connection resumes.  The page trusts the room's
// server with nothing it cannot check: the secret is kept under the
// room and the digest of the statement it was made for, and signs one
// set of commitments, the first it is revealed against (see
// postWhatIsDue).
// A room's address ends in /r/ID.
const roomPattern = /^(.*)\/r\/([0-9a-f]{32})$/;
const roomAddress = roomPattern.exec(location.pathname);

// Where the rooms are: the folder of the page, or of the room it was
// opened at, as the page was loaded.
const base = roomAddress ? roomAddress[1] : location.pathname.slice(0, location.pathname.lastIndexOf('/'));
const roomsBase = () => base;

// The link to a room carries its round, which the page that opened it
// drew: a page opened from the link refuses a room whose statement
// names another round, whatever its server shows.  It carries the
// bet's name too, which is no part of the statement, so that every
// player sees it.
function roomLink(id, query) {
	const link = new URL(`${roomsBase()}/r/${id}`, location.href);
	// The host's language is not: each player's page speaks its own
	// reader's, as their browser asks.
	for (const key of ['round', 'title'])
		if (query.get(key))
			link.searchParams.set(key, query.get(key));
	return link.href;
}

async function openRoom(query) {
	// A round of its own, 128 random bits: no other room's lines, nor
	// any transcript made before, can count in this one.
	query.set('round', randomHex(16));
	if (!wordsDrawOf(query))
		return;
	const statement = state.ladder.statement(argumentsOf(query, true)).statement;
	let answer = null;
	try {
		answer = await fetch(`${roomsBase()}/rooms`, { method: 'POST', body: statement });
	} catch {
		// Said below.
	}
	const where = answer && answer.status === 201 ? roomPattern.exec(answer.headers.get('Location') || '') : null;
	if (!where) {
		showError(answer && answer.status === 400 ? (await answer.text()).trim()
			: t('No room server answered: drawing together needs the page served by ladder-room.'));
		return;
	}
	history.pushState(null, '', roomLink(where[2], query));
	enterRoom(where[2]);
}

// This browser's part in a room: { name, commit, secret, commitment,
// key, signed }, the lines the module made (ladder.commit), and the
// fingerprint of the one set of commitments it signed its reveal
// against, once it has.  It is kept under the room and the statement's
// digest, so that a server that shows another statement after a reload
// finds no secret to reveal.
const pledgePrefix = (id) => `ladder-room-${id}-`;
const pledgeKey = () => pledgePrefix(state.room.id) + state.room.digest;

function pledgeOf() {
	try {
		return JSON.parse(localStorage.getItem(pledgeKey()));
	} catch {
		return null;
	}
}

function keepPledge(pledge) {
	localStorage.setItem(pledgeKey(), JSON.stringify(pledge));
}

// Whether this browser keeps a secret for the room under another
// statement than the one it shows now.
function pledgedElsewhere() {
	return Object.keys(localStorage).some((key) => key.startsWith(pledgePrefix(state.room.id)) && key !== pledgeKey());
}

// The round tells this room's lines from an earlier room's; nobody reads
// all 32 digits, so its start is shown and the whole kept in the title.
function showRound(round) {
	byId('room-round').textContent = t('Round %s', round.length > 8 ? `${round.slice(0, 8)}…` : round);
	byId('room-round').title = round;
}

async function enterRoom(id) {
	closeRounds();
	// On a phone the room, not the game's introduction, fills the screen.
	byId('intro').hidden = true;
	byId('setup').hidden = true;
	byId('summary').hidden = true;
	byId('draw').hidden = true;
	byId('error').textContent = '';
	setState('room');
	const path = `${roomsBase()}/r/${id}`;
	let transcript = null;
	try {
		const answer = await fetch(`${path}/transcript`);
		transcript = answer.ok ? await answer.text() : null;
	} catch {
		// Said below.
	}
	if (transcript === null) {
		roomGone();
		return;
	}
	// The statement, then the lines the room took.
	const all = transcript.split('\n').slice(0, -1);
	const first = all.findIndex((line) => /^(commit|reveal)[ :]/u.test(line));
	const statementLines = first < 0 ? all : all.slice(0, first);
	const read = state.ladder.statementQuery(statementLines.map((line) => `${line}\n`).join(''));
	if (read.status !== 0) {
		showError(read.error);
		return;
	}
	const query = read.query;
	const statement = statementLines.map((line) => `${line}\n`).join('');
	state.room = { id, path, query, statementLines, digest: state.ladder.sha256Hex(statement), lines: first < 0 ? [] : all.slice(first),
		socket: null, posting: new Set(), done: false, withdrawing: false };
	showRoomParts(['room-join', 'room-form', 'room-setup', 'room-round', 'room-rule'],
		['room-gone', 'room-confirm', 'room-undo', 'room-missing']);
	showRoomSetup(query);
	showRound(query.get('round') ?? '-');
	byId('room-alert').textContent = '';
	byId('room').hidden = false;
	const refusal = roomRefusal(query);
	if (refusal) {
		byId('room-form').hidden = true;
		showRoomError(refusal);
		return;
	}
	const select = byId('room-name');
	select.replaceChildren(new Option(t('Choose your name'), ''), ...query.getAll('name').map((name) => new Option(name, name)));
	const chosen = new URLSearchParams(location.search).get('as');
	if (query.getAll('name').includes(chosen))
		select.value = chosen;
	showRoomCode(path, roomLink(id, query));
	listenToRoom();
	advanceRoom();
}

// Says what the room draws: the bet's name, which only its link
// carries (it is no part of the statement), then the names, outcomes
// and rows, as the folded form says them.  The bet's name joins the
// room's query, for the draw to show.
function showRoomSetup(query) {
	const title = new URLSearchParams(location.search).get('title');
	if (title)
		query.set('title', title);
	const outcomes = query.has('winners') ? Array(Number(query.get('winners'))).fill('winner') : query.getAll('outcome');
	const summary = summaryOf({ names: query.getAll('name'), outcomes, rows: Number(query.get('rows')),
		shuffle: query.has('shuffle') }, query.has('winners'));
	byId('room-setup').textContent = [title, summary].filter(Boolean).join(' · ');
}

// Shows some parts of the room's section and hides others, its status
// said afresh.
function showRoomParts(shown, hidden) {
	for (const part of shown)
		byId(part).hidden = false;
	for (const part of hidden)
		byId(part).hidden = true;
	byId('room-status').textContent = '';
}

// The room is gone (rooms last seven days), or its server does not
// answer: said in the reader's language, with the way to a new draw.
function roomGone() {
	showRoomParts(['room-gone'], ['room-join', 'room-form', 'room-setup', 'room-round', 'room-rule', 'room-undo',
		'room-missing']);
	byId('room-players').replaceChildren();
	const lang = new URLSearchParams(location.search).get('lang');
	byId('room-new').href = `${base}/${lang ? `?lang=${lang}` : ''}`;
	byId('room').hidden = false;
	showRoomError(t('There is no such room: rooms last seven days.'));
}

// Why the page takes no part in the room its server shows, or null: the
// room names another round than its link, or this browser committed to
// another statement in it.
function roomRefusal(query) {
	const linked = new URLSearchParams(location.search).get('round');
	if (linked !== null && linked !== query.get('round'))
		return t('This room is not the one its link was made for: the link names round %s, the room round %s.',
			linked, query.get('round') ?? '-');
	if (pledgedElsewhere())
		return t('This room shows another setup than the one you committed to: your word stays secret.');
	return null;
}

// The room's link as a QR code, for the phones around the table, drawn
// by the room's server; the page goes on without it if none comes.
async function showRoomCode(path, link) {
	const code = byId('room-code');
	code.hidden = true;
	try {
		const answer = await fetch(`${path}/qr`, { method: 'POST', body: link });
		if (!answer.ok)
			return;
		const image = new Image(160, 160);
		image.id = 'room-qr';
		image.alt = t('The room\'s link as a QR code');
		image.src = URL.createObjectURL(await answer.blob());
		image.onload = () => URL.revokeObjectURL(image.src);
		code.replaceChildren(image);
		code.hidden = false;
	} catch {
		// The link and its buttons are there all the same.
	}
}

// Where every player stands, by the room's own rules, which the module
// applies (play::round): the commitment that counts now for each name,
// who has revealed, who the deadline closed, whether every name has
// committed and whether the lines settle the draw.
function standings() {
	return state.ladder.standings(argumentsOf(state.room.query, true), state.room.lines);
}

function listenToRoom() {
	const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
	const socket = new WebSocket(`${scheme}//${location.host}${state.room.path}/events?after=${state.room.lines.length}`);
	state.room.socket = socket;
	socket.onmessage = (event) => {
		const space = event.data.indexOf(' ');
		const number = Number(event.data.slice(0, space));
		if (number === state.room.lines.length) {
			state.room.lines.push(event.data.slice(space + 1));
			advanceRoom();
		}
	};
	socket.onopen = () => {
		byId('room-status').textContent = '';
		advanceRoom();
	};
	socket.onclose = () => {
		if (state.room.socket !== socket || state.room.done)
			return;
		byId('room-status').textContent = t('The connection to the room was lost; trying again…');
		setTimeout(() => {
			if (state.room.socket === socket && !state.room.done)
				listenToRoom();
		}, 1000);
	};
}

async function postLine(line) {
	if (state.room.posting.has(line))
		return null;
	state.room.posting.add(line);
	try {
		const answer = await fetch(`${state.room.path}/lines`, { method: 'POST', body: line });
		const code = answer.headers.get('Ladder-Refusal');
		if (answer.status === 409 || answer.status === 400) {
			const said = refusalOf(code, (await answer.text()).trim());
			if (!lostTheName(line, code))
				showRoomError(said);
		}
		return answer.status;
	} catch {
		// The line goes again once the room is heard from again.
		return null;
	} finally {
		state.room.posting.delete(line);
	}
}

// Two people chose one name at once and the other's commitment came
// first: this page's was never taken, so its secret is of no use, and
// its player chooses again.  (A commitment in the player's name that
// the room took from someone else after this page's own is another
// matter: revealInRoom keeps the secret and says so.)
function lostTheName(line, code) {
	const pledge = pledgeOf();
	if (code !== 'committed-already' || pledge === null || pledge.commit !== line)
		return false;
	localStorage.removeItem(pledgeKey());
	byId('room-name').value = '';
	showRoomError(t('Someone else committed as %s first: choose your name again.', pledge.name));
	advanceRoom();
	return true;
}

// The room's refusal in the reader's language, by the code the server
// gives it (Ladder-Refusal), never by its English words; in English,
// or for a code this page does not know, the server's own line.
function refusalOf(code, line) {
	const refusals = {
		'other-setup': t('The line was made for another setup: other names, outcomes, rows or round.'),
		'not-a-line': t('The room takes only commit and reveal lines of its own names.'),
		'committed-already': t('Someone has committed under this name already.'),
		'reveal-too-early': t('Nobody may reveal until every player has committed.'),
		'invalid-word': t('The revealed word cannot be a word.'),
		'reveal-mismatch': t('The reveal does not match the commitment.'),
		'silent-past-deadline': t('The deadline has passed: this player stayed silent, and their part is closed.'),
		'unsigned-reveal': t('The reveal is not signed with the key of its commitment.'),
		'other-commitments': t('The reveal was made against other commitments than this room\'s.'),
		'withdraw-too-late': t('Everyone has committed: nobody may withdraw now.'),
		'nothing-to-withdraw': t('There is no commitment of yours to withdraw.'),
		'unsigned-withdrawal': t('The withdrawal is not signed with the key of the commitment.'),
		'no-silent-line-due': t('Nobody is silent: no deadline has closed anyone\'s part.'),
		'silent-line-is-the-rooms': t('Only the room says who stayed silent, once the time to reveal is up.'),
		'try-again': t('The room changed meanwhile: try again.'),
		'no-room': t('There is no such room: rooms last seven days.'),
	};
	if (language !== 'en' && refusals[code] === undefined)
		return t('The room refused the line.');
	return language === 'en' ? line : refusals[code];
}

// A room's refusals and warnings, shown in the room, where its player
// is looking.
function showRoomError(message) {
	byId('room-alert').textContent = message;
	setState('error');
	byId('room-alert').scrollIntoView({ block: 'center' });
}

// The same people, a new room: the same names, outcomes, rows and rule,
// and a round of its own, so that nothing of this round counts there.
function drawAgain() {
	const query = new URLSearchParams(state.room.query);
	query.delete('round');
	byId('draw').hidden = true;
	byId('dropped').hidden = true;
	leaveRoom();
	openRoom(query);
}

function leaveRoom() {
	if (state.room && state.room.socket) {
		state.room.done = true;
		state.room.socket.close();
	}
	state.room = null;
	byId('room').hidden = true;
	byId('intro').hidden = false;
}

// The room's controls: the invitation, the player's name and its
// confirmation, withdrawal and a new round.
function listenToRooms() {
	byId('room-form').addEventListener('submit', commitInRoom);
	byId('room-confirm-yes').addEventListener('click', commitConfirmed);
	byId('room-confirm-no').addEventListener('click', () => {
		byId('room-confirm').hidden = true;
		byId('room-name').value = '';
		byId('room-name').focus();
	});
	byId('room-name').addEventListener('change', () => {
		byId('room-confirm').hidden = true;
	});
	byId('room-withdraw').addEventListener('click', withdrawInRoom);
	byId('again').addEventListener('click', drawAgain);
	byId('room-copy').addEventListener('click', () => copy(location.href, t('Link copied.'), 'room-copied'));
	byId('room-share').addEventListener('click', shareRoom);
	// A phone that comes back to the page finds the room's connection as it
	// left it, or dropped: it connects again at once.
	document.addEventListener('visibilitychange', () => {
		const room = state.room;
		if (document.visibilityState === 'visible' && room && !room.done && room.socket &&
			room.socket.readyState === WebSocket.CLOSED)
			listenToRoom();
	});
}

// Shares the room's link through the device's share sheet, or copies it
// where there is none or the sheet fails.
async function shareRoom() {
	if (navigator.share) {
		try {
			await navigator.share({ title: document.title, url: location.href });
			return;
		} catch (error) {
			if (error.name === 'AbortError')
				return;
		}
	}
	await copy(location.href, t('Link copied.'), 'room-copied');
}
