// The paragraph language in VS Code: a .txt file in a folder holding
// main.adv is a paragraph, and redattore, started in that folder, is its
// language server (one for each story folder).
'use strict';
const path = require('node:path');
const fs = require('node:fs');
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

const clients = new Map();  // by story folder

function storyFolderOf(document) {
  if (document.uri.scheme !== 'file' || path.extname(document.uri.fsPath).toLowerCase() !== '.txt') return null;
  const folder = path.dirname(document.uri.fsPath);
  return fs.existsSync(path.join(folder, 'main.adv')) ? folder : null;
}

function clientFor(folder) {
  if (clients.has(folder)) return clients.get(folder);
  const command = vscode.workspace.getConfiguration('talewise').get('redattore') || 'redattore';
  const client = new LanguageClient('redattore', 'redattore',
    { command, options: { cwd: folder } },
    {
      documentSelector: [{ language: 'talewise', scheme: 'file', pattern: path.join(folder, '*.txt') }],
      synchronize: { fileEvents: vscode.workspace.createFileSystemWatcher(new vscode.RelativePattern(folder, '*')) },
    });
  clients.set(folder, client);
  client.start();
  return client;
}

async function take(document) {
  const folder = storyFolderOf(document);
  if (!folder) return;
  if (document.languageId !== 'talewise') await vscode.languages.setTextDocumentLanguage(document, 'talewise');
  clientFor(folder);
}

function activate(context) {
  vscode.workspace.textDocuments.forEach(take);
  context.subscriptions.push(vscode.workspace.onDidOpenTextDocument(take));
  context.subscriptions.push(vscode.commands.registerCommand('talewise.esplora', async () => {
    const editor = vscode.window.activeTextEditor;
    const folder = editor && storyFolderOf(editor.document);
    if (!folder) {
      vscode.window.showWarningMessage('Apri un paragrafo della storia da esplorare.');
      return;
    }
    const summary = await clientFor(folder).sendRequest('workspace/executeCommand', { command: 'redattore.esplora', arguments: [] });
    vscode.window.showInformationMessage(summary);
  }));
}

function deactivate() {
  return Promise.all([...clients.values()].map((client) => client.stop()));
}

module.exports = { activate, deactivate };
