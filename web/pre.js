// Runs inside the game's script, on the page and in its workers. SDL's browser audio calls the
// runtime helper dynCall(signature, function, arguments) by name, which this toolchain leaves out.
var dynCall = function (signature, fn, args) {
  return wasmTable.get(fn).apply(null, args || []);
};
