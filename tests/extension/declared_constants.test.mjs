// The declarations are written by hand beside the modules: each constant, function and class a
// module exports is declared (or passed on from the module that declares it), and each value a
// declaration spells out (a literal, or the members of a frozen object) is the module's own.
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";

const EXTENSION = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../extension");
const MODULES = readdirSync(EXTENSION).filter((name) => name.endsWith(".d.ts"))
  .map((name) => name.slice(0, -".d.ts".length));

// `export declare const NAME: TYPE;` with TYPE a literal, `Readonly<{ Key: literal; ... }>`, or
// anything else (checked for its name only).
function declaredConstants(text) {
  const declared = new Map();
  const withoutComments = text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/\/\/.*$/gm, "");
  const pattern = /export declare const (\w+): (Readonly<\{[^}]*\}>|[^;]*);/g;
  for (const [, name, type] of withoutComments.matchAll(pattern)) {
    declared.set(name, literalOf(type.trim()));
  }
  return declared;
}

const NOT_SPELLED_OUT = Symbol("not spelled out");

function literalOf(type) {
  if (/^-?\d+$/.test(type)) return Number(type);
  if (/^"[^"]*"$/.test(type)) return JSON.parse(type);
  const frozen = /^Readonly<\{([^}]*)\}>$/.exec(type);
  if (!frozen) return NOT_SPELLED_OUT;
  const members = {};
  for (const [, key, value] of frozen[1].matchAll(/(\w+):\s*("[^"]*"|-?\d+);/g)) {
    members[key] = JSON.parse(value);
  }
  return members;
}

for (const name of MODULES) {
  test(`${name}.d.ts declares what ${name}.js exports, with its values`, async () => {
    const module = await import(pathToFileURL(path.join(EXTENSION, `${name}.js`)));
    const declarations = readFileSync(path.join(EXTENSION, `${name}.d.ts`), "utf8");
    const declared = declaredConstants(declarations);
    // Passed on from another module, whose own test holds its value.
    const passedOn = new Set([...declarations.matchAll(/export \{([^}]*)\} from "[^"]+";/g)]
      .flatMap(([, names]) => names.split(",").map((part) => part.trim().split(/\s+/).at(-1))));
    for (const [exported, value] of Object.entries(module)) {
      if (passedOn.has(exported)) continue;
      if (typeof value === "function") {
        assert.match(declarations, new RegExp(`export declare (class|function) ${exported}\\b`),
          `${exported} of ${name}.js`);
        continue;
      }
      assert.ok(declared.has(exported), `${exported} of ${name}.js is not declared`);
      const literal = declared.get(exported);
      if (literal === NOT_SPELLED_OUT) continue;
      assert.deepEqual(typeof literal === "object" ? { ...value } : value, literal,
        `${exported} in ${name}.d.ts`);
    }
    for (const constant of declared.keys()) {
      assert.ok(constant in module, `${name}.d.ts declares ${constant}, which ${name}.js lacks`);
    }
  });
}
