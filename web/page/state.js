// The page's shared state, and the few helpers every part uses.  The
// page is made of parts (web/page/*.js), which the build writes into one
// function in page.js (web/parts.cmake, in the order web/CMakeLists.txt
// lists), so that the page opened from disk needs no modules.  What
// changes as the page runs and more than one part reads lives here, in
// `state`, and nowhere else: each part's own names are constants or
// functions.

// What the page holds as it runs.
const state = {
	// The calls into the WebAssembly module, once loaded (module.js).
	ladder: null,
	// What is drawn: { record, text, shown, winners, order, typed, title,
	// me } (show(), in draw.js).
	current: null,
	// The reveal's timers, and each path that runs down, with what shows
	// it whole at once (reveal.js).
	timers: [],
	pending: new Map(),
	// What waits for the ladder to be seen before revealing it.
	onScreen: null,
	// The card made for the draw shown: { url, file } (card.js).
	card: null,
	// The room this page is in: { id, path, query, statementLines,
	// digest, lines, socket, posting, done, withdrawing } (room.js).
	room: null,
};

const byId = (id) => document.getElementById(id);
const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

// Says what the page is doing in <body data-state>, which the checks read.
function setState(name) {
	document.body.dataset.state = name;
}
