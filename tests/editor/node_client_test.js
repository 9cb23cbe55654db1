// The language server driven by the protocol layer VS Code itself uses
// (vscode-jsonrpc and vscode-languageserver-protocol), on the demo story:
// every feature once, and a text edited into an error and back.
// Usage: node node_client_test.js REDATTORE STORY_DAT_FOLDER
'use strict';
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
// One copy of the JSON-RPC layer: the one the protocol package is built on.
const protocol = require('vscode-languageserver-protocol/node');

const [redattore, folder] = process.argv.slice(2);
const uriOf = (name) => pathToFileURL(path.join(folder, name)).href;

async function main() {
  const server = spawn(redattore, [], { cwd: folder, stdio: ['pipe', 'pipe', 'inherit'] });
  const connection = protocol.createProtocolConnection(
    new protocol.StreamMessageReader(server.stdout), new protocol.StreamMessageWriter(server.stdin));
  const diagnostics = new Map();
  const waiting = [];
  connection.onNotification(protocol.PublishDiagnosticsNotification.type, (params) => {
    diagnostics.set(params.uri, params.diagnostics);
    for (const wait of waiting.splice(0)) wait();
  });
  connection.onRequest(protocol.RegistrationRequest.type, () => null);
  connection.listen();
  const nextDiagnostics = (uri) => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no diagnostics for ' + uri)), 5000);
    const check = () => {
      if (diagnostics.has(uri)) {
        clearTimeout(timer);
        const found = diagnostics.get(uri);
        diagnostics.delete(uri);
        resolve(found);
      } else {
        waiting.push(check);
      }
    };
    check();
  });

  const init = await connection.sendRequest(protocol.InitializeRequest.type, {
    processId: process.pid, rootUri: pathToFileURL(folder).href,
    capabilities: { workspace: { didChangeWatchedFiles: { dynamicRegistration: true } } },
  });
  assert.equal(init.capabilities.positionEncoding, 'utf-16');
  for (const provider of ['definitionProvider', 'referencesProvider', 'hoverProvider', 'inlayHintProvider',
    'documentSymbolProvider', 'workspaceSymbolProvider']) {
    assert.equal(init.capabilities[provider], true, provider);
  }
  connection.sendNotification(protocol.InitializedNotification.type, {});

  const uri = uriOf('01-soglia.txt');
  const fs = require('node:fs');
  const text = fs.readFileSync(path.join(folder, '01-soglia.txt'), 'utf8');
  connection.sendNotification(protocol.DidOpenTextDocumentNotification.type,
    { textDocument: { uri, languageId: 'talewise', version: 1, text } });
  assert.deepEqual(await nextDiagnostics(uri), []);

  // Typed into an error, then back.
  connection.sendNotification(protocol.DidChangeTextDocumentNotification.type,
    { textDocument: { uri, version: 2 }, contentChanges: [{ text: '^j099' + text }] });
  const broken = await nextDiagnostics(uri);
  assert.equal(broken.length >= 1, true);
  assert.match(broken[0].message, /il paragrafo 99 non esiste/);
  assert.deepEqual(broken[0].range.start, { line: 0, character: 2 });
  assert.equal(broken[0].source, 'verifica');
  connection.sendNotification(protocol.DidChangeTextDocumentNotification.type,
    { textDocument: { uri, version: 3 }, contentChanges: [{ text }] });
  assert.deepEqual(await nextDiagnostics(uri), []);

  // The choice's line, its first option's field.
  const lines = text.split('\n');
  const line = lines.findIndex((l) => l.includes('^s'));
  const character = lines[line].indexOf('^s') + 3;
  const at = { textDocument: { uri }, position: { line, character } };
  const target = Number(lines[line].substr(character, 3));

  const definition = await connection.sendRequest(protocol.DefinitionRequest.type, at);
  assert.match(definition.uri, new RegExp('/' + String(target).padStart(2, '0') + '-[^/]*\\.txt$'));

  const references = await connection.sendRequest(protocol.ReferencesRequest.type,
    { ...at, context: { includeDeclaration: false } });
  assert.equal(references.some((r) => r.uri === uri), true);

  const hover = await connection.sendRequest(protocol.HoverRequest.type, at);
  assert.match(hover.contents.value, new RegExp('^Paragrafo ' + target + ': '));

  const hints = await connection.sendRequest(protocol.InlayHintRequest.type,
    { textDocument: { uri }, range: { start: { line: 0, character: 0 }, end: { line: lines.length, character: 0 } } });
  assert.equal(hints.some((h) => h.position.line === line && /\.txt$/.test(h.label)), true);

  const symbols = await connection.sendRequest(protocol.DocumentSymbolRequest.type, { textDocument: { uri } });
  assert.equal(symbols.some((s) => s.name.startsWith('scelta fra ')), true);
  const everywhere = await connection.sendRequest(protocol.WorkspaceSymbolRequest.type, { query: 'soglia' });
  assert.deepEqual(everywhere.map((s) => s.name), ['paragrafo 1 01-soglia.txt']);

  const completion = await connection.sendRequest(protocol.CompletionRequest.type,
    { textDocument: { uri }, position: { line, character: character + 1 } });
  assert.equal(completion.some((c) => c.detail === '01-soglia.txt'), true);

  const explored = await connection.sendRequest(protocol.ExecuteCommandRequest.type,
    { command: 'redattore.esplora', arguments: [] });
  // The demo starts from its bookmark inizio, as esplora does.
  assert.match(explored, /^dal segnalibro inizio: esplorazione completa, \d+ stati: 0 guasti, 0 letture senza uscita/);

  // Typed into a loop whose value grows without end, the exploration never
  // finishes: the client cancels it while it runs, and is answered so.
  connection.sendNotification(protocol.DidChangeTextDocumentNotification.type,
    { textDocument: { uri, version: 4 }, contentChanges: [{ text: '^ma001001001^V001001999^@^s1001' + text }] });
  await nextDiagnostics(uri);
  const source = new protocol.CancellationTokenSource();
  const endless = connection.sendRequest(protocol.ExecuteCommandRequest.type,
    { command: 'redattore.esplora', arguments: [] }, source.token);
  source.cancel();  // sent behind the request: the server reads it while it explores
  await assert.rejects(endless, (error) => error.code === protocol.LSPErrorCodes.RequestCancelled);

  await connection.sendRequest(protocol.ShutdownRequest.type);
  connection.sendNotification(protocol.ExitNotification.type);
  const status = await new Promise((resolve) => server.on('exit', resolve));
  assert.equal(status, 0);
  connection.dispose();
  console.log('node_client_test: every feature answered');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
