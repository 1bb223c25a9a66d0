// A room's round as this page plays it: who has committed and revealed,
// the rule for silent players, this page's commitment, withdrawal and
// reveal, and the draw once the lines settle it.

// Shows who has committed, who has revealed and who stayed silent, and
// lets nobody choose a name that has committed.  A name chosen here
// that someone commits to from another page meanwhile is chosen no
// longer, and its player is told.
function showStandings(standing) {
	byId('room-players').replaceChildren(...standing.players.map((one) => {
		const item = document.createElement('li');
		item.dataset.standing = one.revealed ? 'revealed' : one.silent ? 'silent'
			: one.commitment ? 'committed' : 'waiting';
		item.textContent = one.revealed ? t('%s has revealed', one.name) : one.silent ? t('%s stayed silent', one.name)
			: one.commitment ? t('%s has committed', one.name) : t('%s has not committed yet', one.name);
		return item;
	}));
	const select = byId('room-name');
	for (const option of select.options)
		option.disabled = standing.players.some((one) => one.name === option.value && one.commitment);
	if (select.selectedOptions[0]?.disabled) {
		const taken = select.value;
		select.value = '';
		byId('room-confirm').hidden = true;
		if (pledgeOf() === null)
			showRoomError(t('%s has just committed from another page: choose your name.', taken));
	}
}

// When the time to reveal is up, as this page reckons it: from when it
// first saw every commitment in, which it keeps until the draw, so that
// a reload keeps the time.  The server keeps its own clock, from the
// last commitment it took; this page heard of it then or later, so the
// time shown is never early.
const closedKey = () => `ladder-closed-${state.room.id}`;

function deadlineOf(standing) {
	if (!standing.committed || standing.deadline === undefined)
		return null;
	let since = Number(localStorage.getItem(closedKey()));
	if (!since) {
		since = Date.now();
		localStorage.setItem(closedKey(), String(since));
	}
	return new Date(since + Number(standing.deadline) * 1000);
}

// A time later today as the reader reads one ("오후 4:19"), or with its
// date when it is not today.
function localClock(when) {
	const today = when.toDateString() === new Date().toDateString();
	return new Intl.DateTimeFormat(language, today ? { timeStyle: 'short' } : { dateStyle: 'medium', timeStyle: 'short' })
		.format(when);
}

// A deadline's seconds as the room's rule says them: whole minutes,
// written as the reader's language writes a count of them.
function minutesOf(seconds) {
	return n_('%d minute', '%d minutes', Math.round(seconds / 60));
}

// The room's rule for silent players, in plain words, and once every
// commitment is in, who has not revealed, until when, and what
// happens then; with a reminder for the chat, and a word for a player
// who looks from another device than the one they committed with.
function showMissing(standing, pledge) {
	const outcome = standing.outcome === undefined ? '' : shownOutcome(standing.outcome, state.room.query.has('winners'));
	byId('room-rule').textContent = standing.deadline === undefined
		? t('This room has no time limit: it waits for every player to reveal.')
		: t('Once everyone has committed, each page has %s to reveal; then whoever has not revealed takes “%s”, and the draw goes on.',
			minutesOf(Number(standing.deadline)), outcome);
	const missing = standing.committed ? standing.players.filter((one) => !one.revealed && !one.silent) : [];
	byId('room-missing').hidden = missing.length === 0;
	if (missing.length === 0)
		return;
	const names = listOf(missing.map((one) => one.name));
	const due = deadlineOf(standing);
	byId('room-missing-text').textContent = due === null
		? t('Waiting for %s to reveal. This room has no time limit: it waits for them.', names)
		: t('Waiting for %s to reveal. If they have not by about %s, the draw goes on without them: each takes “%s”.',
			names, localClock(due), outcome);
	byId('room-elsewhere').hidden = pledge !== null;
	byId('room-remind').onclick = () => copy(due === null
		? t('%s: please open the room in the browser you committed with, so that it reveals your word: %s', names,
			roomLink(state.room.id, state.room.query))
		: t('%s: please open the room in the browser you committed with before %s, so that it reveals your word; after that you take “%s”: %s',
			names, localClock(due), outcome, roomLink(state.room.id, state.room.query)),
	t('Reminder copied: paste it in the chat.'), 'room-reminded');
}

// Posts this browser's commitment if the room lacks it, and its reveal
// once everyone has committed.  The reveal is made by the module only
// against the room's lines as this page holds them, with this page's
// own commitment among them, and it is signed against one set of
// commitments only: the first, recorded before the line goes out.  A
// server that showed this page a decoy set first and the real one later
// gets no second reveal.  A commitment in the player's name that is not
// theirs leaves their secret kept: the player is told, and nothing is
// revealed; once its maker withdraws it, the name is free and this
// page's commitment goes in.
function postWhatIsDue(standing, pledge) {
	const mine = standing.players.find((one) => one.name === pledge.name);
	const open = !state.room.socket || state.room.socket.readyState === WebSocket.OPEN;
	byId('room-undo').hidden = standing.committed || mine.commitment !== pledge.commitment;
	if (!mine.commitment) {
		byId('room-status').textContent = t('You have committed as %s. Keep this page: it reveals your word by itself once everyone has committed.',
			pledge.name);
		if (open)
			postLine(pledge.commit).then((status) => {
				const now = pledgeOf();
				if (status === 200 && now !== null && now.commit === pledge.commit && now.posted === false) {
					keepPledge({ ...now, posted: true });
					advanceRoom();
				}
			});
		return;
	}
	revealInRoom(pledge, mine.revealed, open);
}

// The reveal, once the module makes it and it is signed against the
// set this page signed, if any; or what stands in the way, said.
function revealInRoom(pledge, revealed, open) {
	const made = state.ladder.reveal(argumentsOf(state.room.query, true), pledge.secret, state.room.lines);
	if (made.why === 'waiting') {
		byId('room-status').textContent = t('You have committed as %s. Keep this page: it reveals your word by itself once everyone has committed.',
			pledge.name);
		return;
	}
	byId('room-status').textContent = '';
	if (made.why === 'taken') {
		nameTaken(pledge);
		return;
	}
	if (made.error !== undefined) {
		showRoomError(made.error);
		return;
	}
	if (pledge.signed && pledge.signed !== made.set) {
		showRoomError(t('The room showed this page other commitments than before: the players were shown ' +
			'different lines, so this page reveals nothing more.'));
		return;
	}
	// The line is kept with the set it was signed against: should the
	// room later say this player stayed silent, it is the proof that
	// they revealed.
	if (!pledge.signed)
		keepPledge({ ...pledge, signed: made.set, reveal: made.reveal });
	byId('room-status').textContent = t('Everyone has committed: the words are being revealed.');
	if (open && !revealed)
		postLine(made.reveal);
}

// Someone else's commitment counts in this page's player's name.  When
// the room took this page's own commitment first, the secret is kept
// and nothing revealed.  When it never did (the other page's came
// first), nothing of it is in the room: once the room has answered
// this page's own line, the player chooses again.
function nameTaken(pledge) {
	if (pledge.posted !== false) {
		showRoomError(t('Someone else has committed as %s. This page keeps your word secret and reveals nothing.',
			pledge.name));
	} else if (!state.room.posting.has(pledge.commit)) {
		localStorage.removeItem(pledgeKey());
		byId('room-name').value = '';
		showRoomError(t('Someone else committed as %s first: choose your name again.', pledge.name));
		advanceRoom();
	}
}

// Does what is due whenever the room is heard from.
function advanceRoom() {
	const standing = standings();
	if (standing.error !== undefined) {
		showRoomError(standing.error);
		return;
	}
	const pledge = pledgeOf();
	showStandings(standing);
	showMissing(standing, pledge);
	if (standing.complete) {
		drawRoom(standing, pledge);
		return;
	}
	// Once every name has committed nobody joins any more: what is
	// missing, not the invitation, is what the players need to see.
	byId('room-form').hidden = pledge !== null || state.room.withdrawing || standing.committed;
	byId('room-join').hidden = standing.committed;
	byId('room-undo').hidden = true;
	if (pledge !== null && !state.room.withdrawing)
		postWhatIsDue(standing, pledge);
	else if (pledge === null)
		byId('room-status').textContent = '';
}

// The name chosen is asked once more before anything is made: a
// commitment in the wrong name costs everyone a withdrawal.
function commitInRoom(event) {
	event.preventDefault();
	const name = byId('room-name').value;
	if (name === '') {
		showRoomError(t('Choose your name first.'));
		byId('room-name').focus();
		return;
	}
	byId('room-alert').textContent = '';
	setState('room');
	byId('room-confirm-text').textContent = t('You are %s?', name);
	byId('room-confirm').hidden = false;
	byId('room-confirm-yes').focus();
}

function commitConfirmed() {
	byId('room-confirm').hidden = true;
	const name = byId('room-name').value;
	if (name === '') {
		showRoomError(t('Choose your name first.'));
		return;
	}
	const word = byId('room-word').value || randomHex(8);
	// The salt and the signing seed, from the browser's own random
	// source.
	const made = state.ladder.commit(argumentsOf(state.room.query, true), name, randomHex(16), randomHex(32), word);
	if (made.error !== undefined) {
		showRoomError(made.error);
		return;
	}
	byId('room-word').value = '';
	hideWord(byId('room-word'));
	byId('error').textContent = '';
	byId('room-alert').textContent = '';
	setState('room');
	keepPledge({ name, commit: made.commit, secret: made.secret, commitment: made.commitment, key: made.key,
		signed: null, posted: false });
	advanceRoom();
}

// Takes this page's commitment back, signed by the module with the
// kept secret's key, while not everyone has committed.  The secret is
// kept aside until the room takes the line, so that nothing posts the
// commitment again meanwhile, and restored if the room does not.
async function withdrawInRoom() {
	const pledge = pledgeOf();
	if (pledge === null)
		return;
	const made = state.ladder.withdraw(argumentsOf(state.room.query, true), pledge.secret, state.room.lines);
	if (made.error !== undefined) {
		showRoomError(made.error);
		return;
	}
	state.room.withdrawing = true;
	localStorage.removeItem(pledgeKey());
	byId('room-undo').hidden = true;
	const status = await postLine(made.withdraw);
	state.room.withdrawing = false;
	if (status !== 200) {
		keepPledge(pledge);
		advanceRoom();
		return;
	}
	byId('room-name').value = '';
	byId('room-status').textContent = t('Your commitment as %s is withdrawn: the name is free again. Choose your name.',
		pledge.name);
	advanceRoom();
	byId('room-name').focus();
}

// Every line checked again, here, as ladder-play --reveals checks a
// chat, and the draw shown, the result first and the room's record
// below it.  The pledge is kept no longer, but for a player whom the
// room says stayed silent after this page posted their reveal: that
// line is their proof, shown and kept.
function drawRoom(standing, pledge) {
	state.room.done = true;
	if (state.room.socket)
		state.room.socket.close();
	const drawn = new URLSearchParams(state.room.query);
	let result;
	try {
		result = compose(['--reveals=-', ...argumentsOf(drawn, true)], [...state.room.statementLines, ...state.room.lines]);
	} catch (error) {
		result = { error: t('The page could not draw: %s', error.message || error) };
	}
	showRoomParts([], ['room-form', 'room-undo', 'room-join', 'room-missing']);
	const dropped = droppedReveal(standing, pledge);
	showDropped(dropped);
	if (result.error !== undefined) {
		showRoomError(result.error);
		return;
	}
	if (dropped === null)
		localStorage.removeItem(pledgeKey());
	localStorage.removeItem(closedKey());
	for (const word of result.record.words)
		drawn.append('word', word);
	const lang = new URLSearchParams(location.search).get('lang');
	if (lang)
		drawn.set('lang', lang);
	byId('room').hidden = true;
	show(drawn, undefined, pledge?.name ?? null);
	state.current.silent = standing.players.filter((one) => one.silent).map((one) => one.name);
	showResults();
	showNotes(result.notes);
	showRecord(result.record, standing);
	byId('edit').hidden = true;
	byId('again').hidden = false;
	// The results, not the ladder, first.
	byId('draw').querySelector(':scope > .controls').after(byId('results-heading'), byId('results'));
}

// This page's signed reveal, when the room says that its player stayed
// silent all the same; or null.
function droppedReveal(standing, pledge) {
	const mine = pledge && standing.players.find((one) => one.name === pledge.name);
	return mine && mine.silent && pledge.reveal ? pledge.reveal : null;
}

// The room said this page's player stayed silent, though this page
// posted their signed reveal: the room dropped it.  The line is the
// proof, for the chat; anyone can check it with ladder-play --reveals.
function showDropped(line) {
	byId('dropped').hidden = line === null;
	if (line === null)
		return;
	byId('dropped-text').textContent = t('The room dropped your reveal: it says you stayed silent, yet this page ' +
		'posted your signed reveal. Paste this line in the chat as proof: anyone can check it with ladder-play --reveals.');
	byId('dropped-line').textContent = line;
	byId('copy-dropped').onclick = () => copy(line, t('Copied.'), 'dropped-copied');
}

// What the room's draw was made of, set out below the result: each
// player's word (or that they stayed silent, and what that gave them),
// then the room's lines.
function showRecord(record, standing) {
	byId('record-words').replaceChildren(...standing.players.map((one, at) => {
		const item = document.createElement('li');
		item.textContent = one.silent
			? t('%s stayed silent and takes “%s”', one.name, shownOutcome(standing.outcome))
			: t('%s: %s', one.name, record.words[at]);
		return item;
	}));
	byId('record-lines').replaceChildren(...state.room.lines.map((line) => {
		const item = document.createElement('li');
		item.append(document.createElement('code'));
		item.firstChild.textContent = line;
		return item;
	}));
	byId('room-record').hidden = false;
}
