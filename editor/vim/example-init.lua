-- An example Neovim configuration (0.7 or later) for writing a story: the
-- script's highlighting, and redattore as the language server of every
-- paragraph file. Put the folder editor/vim on the runtime path, e.g. in
-- ~/.config/nvim/init.lua:
--   vim.opt.runtimepath:append("/path/to/talewise/editor/vim")
--   dofile("/path/to/talewise/editor/vim/example-init.lua")
vim.cmd("filetype on")
vim.cmd("syntax on")
local clients = {}  -- one server per story folder
vim.api.nvim_create_autocmd("FileType", {
  pattern = "talewise",
  callback = function(event)
    local folder = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(event.buf), ":p:h")
    if not clients[folder] then
      -- The server finds the story from the folder it is started in.
      clients[folder] = vim.lsp.start_client({ name = "redattore", cmd = { "redattore" }, cmd_cwd = folder, root_dir = folder })
    end
    if clients[folder] then vim.lsp.buf_attach_client(event.buf, clients[folder]) end
  end,
})
