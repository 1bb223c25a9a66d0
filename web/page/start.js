// The page starts: its words in the reader's language, its controls
// heard, and once the module is loaded, the draw or the room the address
// names.

// Back and Forward move between the draws and rooms the address has held.
function listenToHistory() {
	window.addEventListener('popstate', () => {
		closeRounds();
		leaveRoom();
		const inRoom = roomPattern.exec(location.pathname);
		if (inRoom)
			enterRoom(inRoom[2]);
		else
			drawFromLocation();
	});
}

// Loads the module and draws what the address asks for.  The one-file
// page carries the module in a data block; the served page has the
// loader fetch ladder.wasm.
function start() {
	speakPage();
	listenToForm();
	listenToAdvice();
	listenToDraw();
	listenToWords();
	listenToRooms();
	listenToHistory();
	if (typeof createLadder !== 'function' || typeof ladderCalls !== 'function') {
		showError(t('The page could not load its scripts (ladder.js, module.js): reload it, or ask whoever serves it.'));
		return;
	}
	const inlined = byId('ladder-wasm');
	const settings = inlined ? { wasmBinary: Uint8Array.from(atob(inlined.textContent), (c) => c.charCodeAt(0)) } : {};
	createLadder(settings).then((module) => {
		state.ladder = ladderCalls(module);
		state.ladder.speak(messages);
		if (roomAddress)
			enterRoom(roomAddress[2]);
		else
			drawFromLocation();
	}, (error) => showError(t('The page could not start its WebAssembly: %s', error)));
}

start();
