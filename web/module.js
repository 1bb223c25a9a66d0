// The one way into the WebAssembly module, for the page and for the
// module's tests in Node.  Strings go in through the module's heap, where a
// string of any length fits (a string passed on the module's stack, a few
// megabytes at most, would overflow it and leave the module unusable), and
// come back decoded exactly as the module wrote them: a label that starts
// with U+FEFF keeps it, as on the terminal.
'use strict';

// The script declares its names at its top level, as constants, which a
// browser keeps to its scripts (no property of window): the page calls
// ladderCalls; Node's tests require this file, which exports it.
const heapEncoder = new TextEncoder();
const heapDecoder = new TextDecoder('utf-8', { ignoreBOM: true });

// The calls the page makes, over the module createLadder() gave.
// Copies a string into the module's heap as a C string; its address.
const onHeap = (module, string) => {
	const bytes = heapEncoder.encode(string);
	const pointer = module._malloc(bytes.length + 1);
	if (pointer === 0)
		throw new RangeError('the page has not the memory for this input');
	// The heap may have grown, and been replaced, with the allocation.
	module.HEAPU8.set(bytes, pointer);
	module.HEAPU8[pointer + bytes.length] = 0;
	return pointer;
};

// The ways to pass strings to the module's functions and to read what
// they answer.
const heapCalls = (module) => {
	// Copies each string into the heap, calls the module's function
	// with their addresses, and frees them again whatever happens.
	function call(name, ...strings) {
		const pointers = [];
		try {
			for (const string of strings)
				pointers.push(onHeap(module, string));
			return module[`_${name}`](...pointers);
		} finally {
			for (const pointer of pointers)
				module._free(pointer);
		}
	}

	function text(pointer) {
		const heap = module.HEAPU8;
		return heapDecoder.decode(heap.subarray(pointer, heap.indexOf(0, pointer)));
	}

	function setArguments(args, lines = []) {
		module._ladder_clear_arguments();
		for (const arg of args)
			call('ladder_add_argument', arg);
		for (const line of lines)
			call('ladder_add_reveal_line', line);
	}

	// Calls a function of the module that answers, and reads its one
	// JSON reply, with the status it returned: the one reader of
	// every answer.
	function ask(name, ...strings) {
		const status = call(name, ...strings);
		return { status, ...JSON.parse(text(module._ladder_reply())) };
	}

	return { call, setArguments, ask };
};

const ladderCalls = (module) => {
	const { call, setArguments, ask } = heapCalls(module);
	// A call of the module over ladder-play's arguments (and a room's
	// or a chat's lines), and its reply.
	const askAbout = (args, lines, name, ...strings) => {
		setArguments(args, lines);
		return ask(name, ...strings);
	};

	return {
		// Composes the draw that ladder-play's arguments (and a chat's
		// lines, for --reveals=-) ask for: { status, text, notes } (its
		// exit status, the pipe's bytes and what a chat's check left
		// out, a line each) and for a draw { record, rungs, routes,
		// labels } (the --json object, each row's rungs as a number,
		// each path's post from the top and below every row, and each
		// name and outcome as the picture shows it, { columns, shown });
		// or { status, error, about }.
		compose: (args, lines) => askAbout(args, lines, 'ladder_compose'),
		// Speaks the language of a table of messages and their
		// translations (an empty one is English).
		speak(table) {
			module._ladder_clear_translations();
			Object.entries(table).forEach(([message, words]) => call('ladder_add_translation', message, words));
		},
		// The statement of the words draw the arguments make:
		// { status: 0, statement }, or { status: 2, error, about }.
		statement: (args) => askAbout(args, [], 'ladder_statement'),
		// The query of the draw a room's statement describes, or the
		// refusal.
		statementQuery(statement) {
			const answer = ask('ladder_statement_query', statement);
			return { ...answer, query: new URLSearchParams(answer.query ?? []) };
		},
		// Where each player of the draw the arguments describe stands
		// among a room's lines, by the room's own rules: { players,
		// committed, settled, complete, deadline, outcome } (each
		// player's { name, commitment, key, revealed, silent }, the
		// commitment '' for none; whether every name has committed,
		// whether every player has revealed or been closed by the
		// deadline, and whether every player has besides posted a reveal
		// the rules refuse, which the page's check of the lines names;
		// the rule for silent players, its seconds and outcome, if the
		// statement has one), or { error }.
		standings: (args, lines) => askAbout(args, lines, 'ladder_standings'),
		// The line that takes back a kept secret's commitment among a
		// room's lines: { withdraw }, or { error }.
		withdraw: (args, secret, lines) => askAbout(args, lines, 'ladder_withdraw', secret),
		// The outcomes a rule for silent players may give in the draw
		// the arguments describe, and the one a player least wants:
		// { outcomes, worst }, or { error }.
		silentChoices: (args) => askAbout(args, [], 'ladder_silent_choices'),
		// A player's commitment to the draw the arguments describe:
		// { commit, secret, commitment, key, digest } (the line to
		// post, the line to keep, what the commit line carries and the
		// statement's digest), or { error }.  The salt (32 hex digits)
		// and the signing seed (64) are the caller's random draw.
		commit: (args, name, salt, seed, word) => askAbout(args, [], 'ladder_commit', name, salt, seed, word),
		// The signed reveal line of a kept secret line against the
		// commitments among a room's or a chat's lines: { reveal, set }
		// (the fingerprint of the commitments it is signed against), or
		// { error, why }, why being 'taken' (someone else committed in
		// the player's name), 'waiting' (not everyone has committed)
		// or 'refused'.
		reveal: (args, secret, lines) => askAbout(args, lines, 'ladder_reveal', secret),
		// Why a text cannot be a word a player posts, or ''.
		wordFault: (word) => ask('ladder_word_fault', word).fault,
		sha256Hex: (message) => ask('ladder_sha256_hex', message).hex,
		// The Ed25519 key of a seed and its signature over a text, in
		// hex: { key, signature }, or { error }.
		ed25519Hex: (seed, message) => ask('ladder_ed25519_hex', seed, message),
	};
};

if (typeof module === 'object')
	module.exports = { ladderCalls };
