// The page's scripts, held to eslint's recommended rules and to the limits
// the C++ is held to: short functions, few branches, no shadowed names.
import js from '@eslint/js';
import globals from 'globals';

export default [
	js.configs.recommended,
	{
		files: ['*.js'],
		languageOptions: {
			ecmaVersion: 2022,
			sourceType: 'script',
			globals: {
				...globals.browser,
				// module.js serves Node's tests too.
				module: 'readonly',
				// The loader Emscripten writes, and the calls module.js
				// defines, each loaded by its own script element.
				createLadder: 'readonly',
				ladderCalls: 'readonly',
				// The page's languages, from messages.js, which the build writes.
				ladderMessages: 'readonly',
			},
		},
		rules: {
			'complexity': ['error', 10],
			'max-lines-per-function': ['error', { max: 60, skipBlankLines: true, skipComments: true }],
			'no-shadow': 'error',
			'no-implicit-globals': 'error',
			'eqeqeq': 'error',
			'prefer-const': 'error',
			'no-var': 'error',
		},
	},
	{
		files: ['test/*.mjs', '*.mjs'],
		languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: globals.node },
	},
];
