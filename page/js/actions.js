// What one view asks of another. Views never import each other: each calls
// through this table, which the composition step (main.js) fills in before
// anything is drawn, so the import graph stays a tree of views over the pure
// modules and the state.

/** @type {Object<string, Function>} */
export const act = {};
