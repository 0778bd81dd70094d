// Compiles the description schema with ajv in strict mode (draft 2020-12) and validates
// documents with it.
//
//   node check_schema.js SCHEMA < DOCUMENTS
//
// DOCUMENTS is a JSON array of descriptions. Prints one JSON object: "problems", every warning
// and error that compiling the schema gave, and "verdicts", for each document the instance
// paths (JSON pointers) of its errors, empty for a valid one. Exits 1 when compiling failed.
"use strict";
const fs = require("fs");
const Ajv2020 = require("ajv/dist/2020");

const problems = [];
const keep = (...parts) => problems.push(parts.join(" "));
// A warning is as much a failure as an error: strict mode logs what it doesn't refuse.
const ajv = new Ajv2020({ strict: true, allErrors: true, logger: { log: keep, warn: keep, error: keep } });

let validate = null;
try {
  validate = ajv.compile(JSON.parse(fs.readFileSync(process.argv[2], "utf8")));
} catch (error) {
  keep(error.message);
}
const documents = JSON.parse(fs.readFileSync(0, "utf8"));
const verdicts = validate
  ? documents.map((document) => (validate(document) ? [] : validate.errors.map((e) => e.instancePath)))
  : [];
process.stdout.write(JSON.stringify({ problems, verdicts }) + "\n");
process.exit(validate ? 0 : 1);
