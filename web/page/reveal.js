// The reveal: each path runs down its route, one after another, as on a
// terminal, or all together.

// Stops the reveal where it is: paths running down are shown whole, the
// others stay hidden.
function stopReveal() {
	if (state.onScreen) {
		state.onScreen.disconnect();
		state.onScreen = null;
	}
	state.timers.forEach(clearTimeout);
	state.timers = [];
	for (const finish of [...state.pending.values()])
		finish();
}

// Shows one path, its name, its outcome and its line in the results.
function uncover(node) {
	if (node.classList.contains('revealed'))
		return;
	node.textContent = node.dataset.shown;
	if (node.dataset.shown !== node.dataset.whole)
		element('title', {}, node).textContent = node.dataset.whole;
	node.classList.add('revealed');
}

function reveal(path, duration) {
	const shown = state.current.shown;
	const route = shown.paths[path];
	if (route.dataset.revealed !== 'false')
		return;
	route.style.setProperty('--duration', `${duration}ms`);
	route.dataset.revealed = 'running';
	const end = state.current.record.result[path].post;
	const finish = () => {
		state.pending.delete(path);
		route.dataset.revealed = 'true';
		shown.names[path].classList.add('revealed');
		uncover(shown.outcomes[end]);
		shown.outcomes[end].style.setProperty('--hue', hueOf(path));
		showResults();
		// Once every path is shown there is nothing left to reveal.
		const done = shown.paths.every((each) => each.dataset.revealed === 'true');
		byId('reveal-all').hidden = done;
		if (done)
			makeCard(state.current);
	};
	state.pending.set(path, finish);
	if (duration === 0)
		finish();
	else
		state.timers.push(setTimeout(finish, duration));
}

// Starts the reveal once the ladder is on screen, where the players
// look (its edge at the foot of the screen is not yet), and at once
// where motion is unwanted.
function revealWhenSeen() {
	stopReveal();
	if (reducedMotion.matches || !('IntersectionObserver' in window)) {
		revealAll(false);
		return;
	}
	state.onScreen = new IntersectionObserver((entries) => {
		if (entries.some((entry) => entry.isIntersecting))
			revealAll(false);
	}, { rootMargin: '0px 0px -25% 0px' });
	state.onScreen.observe(byId('ladder'));
}

function revealAll(together) {
	stopReveal();
	const posts = state.current.record.posts;
	if (reducedMotion.matches) {
		for (let path = 0; path < posts; ++path)
			reveal(path, 0);
		return;
	}
	// One at a time, at most eight seconds in all, as on a terminal; in
	// a room the player's own path first, the one they wait for.
	const each = together ? 2000 : Math.min(1200, 8000 / posts);
	const mine = state.current.record.names.indexOf(state.current.me);
	const order = [...Array(posts).keys()].sort((one, other) => (other === mine) - (one === mine));
	order.forEach((path, turn) => {
		if (together)
			reveal(path, each);
		else
			state.timers.push(setTimeout(() => reveal(path, each), turn * each));
	});
}
