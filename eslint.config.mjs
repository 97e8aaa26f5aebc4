// ESLint's rules for the project's JavaScript: the extension's modules, the sample and the
// example's built pages aside, and the JavaScript tests. Run by the test `extension.lint`
// (tests/extension/CMakeLists.txt); by hand, once the tests' npm packages are installed:
//   node build/linux/tests/browser/deps/node_modules/eslint/bin/eslint.js .
// The packages come from the tests' npm folder (NOVRA_BROWSER_DEPS), not from beside this file.
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const deps = process.env.NOVRA_BROWSER_DEPS ??
  path.join(HERE, "build", "linux", "tests", "browser", "deps");
const require = createRequire(path.join(deps, "package.json"));
const js = require("@eslint/js");
const globals = require("globals");

export default [
  // Written by tools, or checked by tsc.
  { ignores: ["build/**", "**/node_modules/**", "extension/example/dist/**"] },
  js.configs.recommended,
  {
    files: ["**/*.js", "**/*.mjs"],
    languageOptions: { ecmaVersion: 2024, sourceType: "module" },
    rules: {
      // The code compares with === only, never declares with var, and names what it reassigns.
      eqeqeq: "error",
      "no-var": "error",
      "prefer-const": "error",
      // An argument a listener is handed and does not read keeps its place; a caught error
      // that is not read is named for what it is.
      "no-unused-vars": ["error", { args: "none", caughtErrors: "none" }],
    },
  },
  // The extension's pages and worker, and the test extension: the browser's globals and chrome.
  {
    files: ["extension/**/*.js", "tests/browser/extension/**/*.js"],
    languageOptions: { globals: { ...globals.browser, ...globals.webextensions } },
  },
  // The tests run under Node, and hand functions to the browser's pages and workers.
  {
    files: ["tests/**/*.mjs", "eslint.config.mjs"],
    languageOptions: {
      globals: { ...globals.node, ...globals.browser, ...globals.webextensions },
    },
  },
];
